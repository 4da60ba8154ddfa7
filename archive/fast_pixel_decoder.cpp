#include "archive/fast_pixel_decoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(EGAVIEW_DECODER_AVX2)
#include <immintrin.h>
#endif

namespace egaview::fast_decoder_detail {

void spread_nibbles_portable(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                             std::uint8_t* equal_bits) {
  nibbles[-1] = static_cast<std::uint8_t>(bytes[-1] & 0x0F);
  for (std::size_t i = 0; i < count; ++i) {
    nibbles[2 * i] = static_cast<std::uint8_t>(bytes[i] >> 4);
    nibbles[2 * i + 1] = static_cast<std::uint8_t>(bytes[i] & 0x0F);
  }
  // Eight nibbles at a time: a byte of a ^ b is 0 where they are equal, and
  // below 0x10 everywhere, so adding 0x7F sets its top bit exactly where it
  // is not 0, with no carry into the next byte. The multiplication gathers
  // the eight top bits into the top byte.
  constexpr std::uint64_t low_7_bits = 0x7F7F7F7F7F7F7F7F;
  constexpr std::uint64_t top_bits = 0x8080808080808080;
  constexpr std::uint64_t gather = 0x0102040810204080;
  for (std::size_t k = 0; k < 2 * count; k += 8) {
    const std::uint64_t differs = load_u64(nibbles + k) ^ load_u64(nibbles + k - 1);
    const std::uint64_t equal = ~(differs + low_7_bits) & top_bits;
    equal_bits[k / 8] = static_cast<std::uint8_t>(((equal >> 7) * gather) >> 56);
  }
}

#if defined(__SSE2__)

void spread_nibbles(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                    std::uint8_t* equal_bits) {
  // Sixteen bytes give 32 nibbles, and the same nibbles each one place
  // later (the low nibble of the byte before, then the high nibble of the
  // same byte) to compare them with.
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  for (std::size_t i = 0; i < count; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i block_before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 1));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(block, 4), low_nibbles);
    const __m128i low = _mm_and_si128(block, low_nibbles);
    const __m128i low_before = _mm_and_si128(block_before, low_nibbles);
    const __m128i first = _mm_unpacklo_epi8(high, low);
    const __m128i second = _mm_unpackhi_epi8(high, low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(nibbles + 2 * i), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(nibbles + 2 * i + 16), second);
    const auto equal_first = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(first, _mm_unpacklo_epi8(low_before, high))));
    const auto equal_second = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(second, _mm_unpackhi_epi8(low_before, high))));
    const std::uint32_t equal = equal_first | equal_second << 16;
    std::memcpy(equal_bits + i / 4, &equal, sizeof equal);
  }
}

#else

void spread_nibbles(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                    std::uint8_t* equal_bits) {
  spread_nibbles_portable(bytes, count, nibbles, equal_bits);
}

#endif

#if defined(EGAVIEW_DECODER_AVX2)

bool uses_avx2() {
  static const bool has_avx2 =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has_avx2;
}

// As the SSE2 spreading, on 32 bytes at a time. AVX2 unpacks within each
// 128-bit half, so the halves are put back in order before they are stored
// and compared.
[[gnu::target("avx2")]] void spread_nibbles_avx2(const std::uint8_t* bytes, std::size_t count,
                                                 std::uint8_t* nibbles, std::uint8_t* equal_bits) {
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  for (std::size_t i = 0; i < count; i += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const __m256i block_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i - 1));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(block, 4), low_nibbles);
    const __m256i low = _mm256_and_si256(block, low_nibbles);
    const __m256i low_before = _mm256_and_si256(block_before, low_nibbles);
    const __m256i unpacked_low = _mm256_unpacklo_epi8(high, low);
    const __m256i unpacked_high = _mm256_unpackhi_epi8(high, low);
    const __m256i before_low = _mm256_unpacklo_epi8(low_before, high);
    const __m256i before_high = _mm256_unpackhi_epi8(low_before, high);
    const __m256i first = _mm256_permute2x128_si256(unpacked_low, unpacked_high, 0x20);
    const __m256i second = _mm256_permute2x128_si256(unpacked_low, unpacked_high, 0x31);
    const __m256i first_before = _mm256_permute2x128_si256(before_low, before_high, 0x20);
    const __m256i second_before = _mm256_permute2x128_si256(before_low, before_high, 0x31);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nibbles + 2 * i), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nibbles + 2 * i + 32), second);
    const auto equal_first =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, first_before)));
    const auto equal_second =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, second_before)));
    const std::uint64_t equal = equal_first | std::uint64_t{equal_second} << 32;
    std::memcpy(equal_bits + i / 4, &equal, sizeof equal);
  }
}

#else

bool uses_avx2() { return false; }

void spread_nibbles_avx2(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                         std::uint8_t* equal_bits) {
  spread_nibbles(bytes, count, nibbles, equal_bits);
}

#endif

}  // namespace egaview::fast_decoder_detail
