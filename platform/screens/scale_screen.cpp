#include "platform/screens/scale_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/screens/screen_sampling.h"

namespace egaview {

namespace {

using Row = std::array<std::uint32_t, screen_width_px>;

// The row offset is widened before the multiplication, so that a large output does not overflow
// int.
std::uint32_t* row_start(const PixelRows& output, int y) {
  return output.pixels + static_cast<std::ptrdiff_t>(y) * output.pitch_px;
}

// The palette as four tables of 16 bytes, byte b of each colour in table b,
// for a lookup of sixteen codes at a time.
struct PaletteBytes {
  // The aligned loads of the SSSE3 look-up need each table on a 16-byte boundary.
  alignas(16) std::uint8_t tables[4][16];
};

PaletteBytes palette_bytes(const OutputPalette& palette) {
  PaletteBytes bytes;
  for (std::size_t code = 0; code < palette.size(); ++code) {
    for (int byte = 0; byte < 4; ++byte) {
      // Table 0 takes the lowest byte: a colour 0x00AA5500 puts 0x00, 0x55, 0xAA and 0x00 into
      // tables 0 to 3.
      bytes.tables[byte][code] = static_cast<std::uint8_t>(palette[code] >> (8 * byte));
    }
  }
  return bytes;
}

void look_up_row_portably(const std::uint8_t* codes, const OutputPalette& palette, const PaletteBytes&,
                          Row& pixels) {
  // The mask keeps the index inside the 16 colours, whatever the upper bits of the code hold.
  for (std::size_t x = 0; x < pixels.size(); ++x) pixels[x] = palette[codes[x] & 0x0F];
}

#if defined(__x86_64__)
// Sixteen colour codes at a time: one byte shuffle per byte of the output
// pixel picks that byte of each code's colour, and two rounds of unpacking
// put the bytes together into pixels.
__attribute__((target("ssse3"))) void look_up_row_ssse3(const std::uint8_t* codes, const OutputPalette&,
                                                        const PaletteBytes& bytes, Row& pixels) {
  const auto table = [&](int byte) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes.tables[byte]));
  };
  const __m128i table0 = table(0);
  const __m128i table1 = table(1);
  const __m128i table2 = table(2);
  const __m128i table3 = table(3);
  // A shuffle gives zero for an index with its top bit set; masking first makes this look-up agree
  // with the portable one.
  const __m128i code_mask = _mm_set1_epi8(0x0F);
  // The width of 320 is a multiple of 16, so 20 rounds fill the row with no remainder.
  for (int x = 0; x < screen_width_px; x += 16) {
    const __m128i sixteen =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x)), code_mask);
    const __m128i byte0 = _mm_shuffle_epi8(table0, sixteen);
    const __m128i byte1 = _mm_shuffle_epi8(table1, sixteen);
    const __m128i byte2 = _mm_shuffle_epi8(table2, sixteen);
    const __m128i byte3 = _mm_shuffle_epi8(table3, sixteen);
    // Pairs bytes 0 and 1 of codes 0 to 7; joined with the pairs of bytes 2 and 3 below, they make
    // whole pixels, four to a store, in screen order.
    const __m128i low01 = _mm_unpacklo_epi8(byte0, byte1);
    const __m128i high01 = _mm_unpackhi_epi8(byte0, byte1);
    const __m128i low23 = _mm_unpacklo_epi8(byte2, byte3);
    const __m128i high23 = _mm_unpackhi_epi8(byte2, byte3);
    auto* out = reinterpret_cast<__m128i*>(pixels.data() + x);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
  }
}
#endif

using RowLookUp = void (*)(const std::uint8_t*, const OutputPalette&, const PaletteBytes&, Row&);

RowLookUp fastest_row_look_up() {
#if defined(__x86_64__)
  // Asked at run time, because only that one function is built for SSSE3 and the processor may
  // lack it.
  if (__builtin_cpu_supports("ssse3")) return look_up_row_ssse3;
#endif
  return look_up_row_portably;
}

const RowLookUp look_up_row = fastest_row_look_up();

// An area exactly twice the screen's width (the 640 x 480 window) shows each
// screen pixel in two columns.
void double_row(const Row& pixels, std::uint32_t* out) {
#if defined(__x86_64__)
  for (int x = 0; x < screen_width_px; x += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels.data() + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(four, four));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 4), _mm_unpackhi_epi32(four, four));
  }
#else
  for (int x = 0; x < screen_width_px; ++x) out[2 * x] = out[2 * x + 1] = pixels[static_cast<std::size_t>(x)];
#endif
}

#if defined(__x86_64__)
bool uses_avx2() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}

// The area twice the screen's width with AVX2: eight colour codes at a time
// are doubled, looked up in the palette's two halves of eight colours and
// stored straight into every output row that the screen row covers, 32 bytes
// a store, with no row built first and copied: a copy reads the row again,
// and narrower stores cost more than the bytes they write.
// Eight colours of codes (one a 32-bit lane) from the palette's halves: bit 3
// of a code, moved to the top of its lane, picks the half.
__attribute__((target("avx2"), always_inline)) inline __m256i look_up_eight(__m256i first_colours,
                                                                            __m256i last_colours,
                                                                            __m256i codes) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(first_colours, codes)),
                       _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(last_colours, codes)),
                       _mm256_castsi256_ps(_mm256_slli_epi32(codes, 28))));
}

__attribute__((target("avx2"))) void draw_doubled_rows_avx2(const Framebuffer& frame,
                                                            const OutputPalette& palette,
                                                            const PixelRows& output, const ScreenArea& area) {
  const __m256i first_colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette.data()));
  const __m256i last_colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette.data() + 8));
  // In locals, since the stores may alias anything.
  std::uint32_t* const area_start = row_start(output, area.y) + area.x;
  const std::ptrdiff_t pitch_px = output.pitch_px;
  const int area_height_px = area.height_px;
  for (int y = 0; y < screen_height_px; ++y) {
    const int top = area_row_top(y, area_height_px);
    const int bottom = area_row_top(y + 1, area_height_px);
    const std::uint8_t* const codes = &frame.pixels[static_cast<std::size_t>(y) * screen_width_px];
    for (int x = 0; x < screen_width_px; x += 8) {
      const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + x));
      const __m128i doubled = _mm_unpacklo_epi8(eight, eight);
      const __m256i left = look_up_eight(first_colours, last_colours, _mm256_cvtepu8_epi32(doubled));
      const __m256i right = look_up_eight(first_colours, last_colours,
                                          _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(doubled, doubled)));
      for (int r = top; r < bottom; ++r) {
        auto* const out = reinterpret_cast<__m256i*>(area_start + r * pitch_px + 2 * x);
        _mm256_storeu_si256(out, left);
        _mm256_storeu_si256(out + 1, right);
      }
    }
  }
}

// An area of more bytes than this lies far past the cache: an ordinary store
// to it first reads its line from memory, which streaming stores skip.
constexpr std::size_t streamed_area_bytes = 16u << 20;

// Copies a row of width_px pixels with stores that bypass the cache, from
// the first pixel of out at a 16-byte boundary; the pixels before it and
// after the last whole four are stored as usual.
void stream_row(const std::uint32_t* row, int width_px, std::uint32_t* out) {
  int x = 0;
  for (; x < width_px && reinterpret_cast<std::uintptr_t>(out + x) % 16 != 0; ++x) out[x] = row[x];
  for (; x + 4 <= width_px; x += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  }
  for (; x < width_px; ++x) out[x] = row[x];
}

// The stretched area past the cache: each screen row's output row is built
// once in a buffer that stays in the cache and streamed into every output
// row it covers. The fence orders the streamed stores before the return, so
// the whole picture is in memory before a server is told to read it.
void draw_stretched_rows_streaming(const Framebuffer& frame, const OutputPalette& palette,
                                   const PixelRows& output, const ScreenArea& area) {
  const ColumnSpans spans = column_spans(area.width_px);
  const PaletteBytes bytes = palette_bytes(palette);
  Row pixels;
  std::vector<std::uint32_t> built(static_cast<std::size_t>(area.width_px));
  for (int y = 0; y < screen_height_px; ++y) {
    const int top = area_row_top(y, area.height_px);
    const int bottom = area_row_top(y + 1, area.height_px);
    if (top == bottom) continue;
    look_up_row(&frame.pixels[static_cast<std::size_t>(y) * screen_width_px], palette, bytes, pixels);
    stretch_row(pixels.data(), spans, built.data());
    for (int r = top; r < bottom; ++r)
      stream_row(built.data(), area.width_px, row_start(output, area.y + r) + area.x);
  }
  _mm_sfence();
}
#endif

}  // namespace

void draw_screen_area(const Framebuffer& frame, const OutputPalette& palette, const PixelRows& output) {
  const ScreenArea area = screen_area_for_output(output.width_px, output.height_px);
  if (area.width_px <= 0 || area.height_px <= 0) return;
  const bool doubled = area.width_px == 2 * screen_width_px;
#if defined(__x86_64__)
  if (doubled && uses_avx2()) {
    draw_doubled_rows_avx2(frame, palette, output, area);
    return;
  }
  if (static_cast<std::size_t>(area.width_px) * static_cast<std::size_t>(area.height_px) *
          sizeof(std::uint32_t) >
      streamed_area_bytes) {
    draw_stretched_rows_streaming(frame, palette, output, area);
    return;
  }
#endif
  const ColumnSpans spans = doubled ? ColumnSpans{} : column_spans(area.width_px);
  const PaletteBytes bytes = palette_bytes(palette);
  Row pixels;
  draw_sampled_rows(
      area.width_px, area.height_px, [&](int r) { return row_start(output, area.y + r) + area.x; },
      [&](int y, std::uint32_t* out) {
        look_up_row(&frame.pixels[static_cast<std::size_t>(y) * screen_width_px], palette, bytes, pixels);
        if (doubled) {
          double_row(pixels, out);
        } else {
          stretch_row(pixels.data(), spans, out);
        }
      });
}

void clear_outside_screen_area(const PixelRows& output, std::uint32_t black_pixel) {
  const ScreenArea area = screen_area_for_output(output.width_px, output.height_px);
  for (int y = 0; y < output.height_px; ++y) {
    std::uint32_t* const row = row_start(output, y);
    if (y < area.y || y >= area.y + area.height_px) {
      std::fill(row, row + output.width_px, black_pixel);
    } else {
      // An 800 x 480 output has its area at columns 80 to 719, so these two fills blacken columns
      // 0 to 79 and 720 to 799.
      std::fill(row, row + area.x, black_pixel);
      std::fill(row + area.x + area.width_px, row + output.width_px, black_pixel);
    }
  }
}

}  // namespace egaview
