// The fast decoder of a kind-3 picture's pixel stream: the same pixels and
// the same bytes read as decode_pixel_stream (pixel_stream_decoder.h), at
// close to the speed of filling memory.
//
// The stream is read in blocks and spread to one nibble per byte, with one
// bit per nibble that says whether it equals the nibble before. A run starts
// at the first equal pair after the last run, so a trailing-zero count on
// those bits finds it, 64 of them held in a register at a time; the codes
// before it are copied to the pixels as they are, and a run is stored as one
// span.
//
// The decoder is a template over its block source and its pixel sink:
//
//   BlockSource: void read_at(std::int64_t offset, std::span<std::uint8_t>
//   bytes) fills bytes with the stream's bytes from offset on, zeros past
//   the stream's end.
//
//   LinearSink, a small handle copied into the decoder (it points to where
//   the pixels go), which sees the picture's pixels as one line, row after
//   row:
//   void codes(std::int64_t position, const std::uint8_t* codes, int count)
//   gives count pixels (0 to 64) their codes; codes may be read up to its
//   64th byte.
//   void run(std::int64_t position, std::int64_t count, std::uint8_t colour)
//   gives count pixels (0 or more) one colour.
//   A sink may also have codes_with_room and run_with_room (count 0 to 254),
//   which do the same where the 64 pixels after the position and the 64
//   after the call's last pixel are drawn later, so that a store may reach
//   that far.
//   Calls come in pixel order, each starting where the one before ended.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "archive/picture_header.h"
#include "archive/pixel_stream_decoder.h"
#include "archive/run_count_memo.h"

namespace egaview {

// What the decoder does once the stream's bytes are behind it.
enum class PastStreamEnd {
  // Reads zeros, which draw the rest of the picture.
  read_zeros,
  // May stop once every byte still to be read is past the end: every pixel
  // not yet drawn would be colour 0. The bytes read are then more than the
  // stream holds; a stream that ends in time reads as with zeros.
  stop_in_zeros,
};

struct FastDecodeOptions {
  PastStreamEnd past_end = PastStreamEnd::read_zeros;
  // The stream's length; needed only to stop in the zeros.
  std::int64_t stream_bytes = std::numeric_limits<std::int64_t>::max();
  // Long chains of 255 chunks are remembered here and looked up, for the
  // whole-picture extent, where every chunk of a count is read. memo_offset
  // is where the stream starts in the bytes the memo's positions count.
  RunCountMemo* memo = nullptr;
  std::int64_t memo_offset_bytes = 0;
};

namespace fast_decoder_detail {

#if defined(__x86_64__) && defined(__GNUC__)
#define EGAVIEW_DECODER_AVX2 1
#endif

inline constexpr int window_bytes = 4096;
inline constexpr int window_nibbles = 2 * window_bytes;
// Codes found for a run's start at a time: a 64-bit load at any bit offset
// still holds 56 bits.
inline constexpr int codes_per_search = 56;
// An item (codes and the first chunk of a count) that starts before this
// many nibbles from the window's end lies inside the window.
inline constexpr int item_reach_nibbles = 128;
// The words of equal bits (64 nibbles each) at the window's end that are
// left to the item at a time loop: an item found in a word reads at most 127
// nibbles from the word's start.
inline constexpr int words_before_window_end = 2;
// Codes (at most 64) and a run of one chunk (at most 254) from a position
// this far before the end of decoding end before it, with room for a store
// of 64 pixels.
inline constexpr int room_px = 64 + 254 + 64;

// Spreads count bytes (a multiple of 16) to 2 * count nibbles, high nibble
// first, and sets bit k of equal_bits (bit k % 8 of byte k / 8) when nibble k
// equals nibble k - 1; nibble -1 is the low nibble of bytes[-1], which must
// be readable, and nibbles[-1] must be writable.
void spread_nibbles(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                    std::uint8_t* equal_bits);
// The same with AVX2, for machines that have it (uses_avx2()).
void spread_nibbles_avx2(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                         std::uint8_t* equal_bits);
// Whether this machine runs the decoder's AVX2 path, asked once.
bool uses_avx2();
// The same in plain C++, which every machine runs; spread_nibbles uses SSE2
// where the machine has it.
void spread_nibbles_portable(const std::uint8_t* bytes, std::size_t count, std::uint8_t* nibbles,
                             std::uint8_t* equal_bits);

inline std::uint64_t load_u64(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// The pixel positions where decoding and runs end, as one line of pixels.
struct LinearLimits {
  // Codes are decoded while the next pixel lies before decode_end.
  std::int64_t decode_end;
  // A run draws no pixel at or past run_end.
  std::int64_t run_end;
  // On the screen a count is summed only until it covers run_end.
  bool counts_capped;
};

inline LinearLimits linear_limits(const PictureHeader& header, DecodeExtent extent) {
  const std::int64_t width = header.width;
  if (extent == DecodeExtent::visible_screen) {
    return {width * std::min<int>(header.height, screen_height_px), width * screen_height_px, true};
  }
  return {width * header.height, width * header.height, false};
}

template <typename BlockSource, typename LinearSink>
class FastDecoder {
 public:
  FastDecoder(BlockSource& source, const LinearSink& sink, const LinearLimits& limits,
              const FastDecodeOptions& options)
      : source_(source), sink_(sink), limits_(limits), options_(options) {}

  // Needs a decode_end of 1 or more. Returns the bytes read.
  std::int64_t decode() {
#if defined(EGAVIEW_DECODER_AVX2)
    if (avx2_) return decode_avx2();
#endif
    return decode_items();
  }

 private:
#if defined(EGAVIEW_DECODER_AVX2)
  // The same loop compiled for AVX2 and BMI2: 32-byte copies, shifts by a
  // register's count without the count register.
  [[gnu::target("avx2,bmi,bmi2")]] std::int64_t decode_avx2() { return decode_items(); }
#endif

  [[gnu::always_inline]] inline std::int64_t decode_items() {
    load_window(0);
    // The loop keeps its state in locals: the pixels it stores could alias
    // the decoder's members, which would then be loaded again after every
    // store.
    LinearSink sink = sink_;
    const LinearLimits limits = limits_;
    // Before this position neither the codes nor a one-chunk run can reach
    // the end of decoding or of the runs, so the inner loop tests neither.
    const std::int64_t roomy_end = limits.decode_end - room_px;
    const std::uint8_t* const nibbles = nibbles_;
    const std::uint8_t* const equal_bits = equal_bits_;
    std::int64_t next = next_;
    std::int64_t position = 0;
    // 1 when the next code cannot start a run: at the start and after a run.
    int no_run_at_next = 1;
    // The codes up to the first that starts a run, or 56 of them, and
    // whether a run follows. With bit 56 set, the count of trailing zeros
    // is 56 when no run starts in the 56 codes; the shifted load holds at
    // least 57 valid bits, and an equal pair beyond the 56th is found again
    // by the next search.
    const auto codes_to_run = [&](int& code_count) {
      constexpr std::uint64_t none_found = std::uint64_t{1} << codes_per_search;
      const auto search = static_cast<std::size_t>(next + no_run_at_next);
      const int equal_at = std::countr_zero((load_u64(equal_bits + search / 8) >> (search % 8)) | none_found);
      code_count = no_run_at_next + equal_at;
      return equal_at < codes_per_search;
    };
    // The run count after the codes; false once decoding is over.
    const auto draw_chain_run = [&](std::uint8_t colour) {
      const std::int64_t pixels_left = limits.run_end - position;
      next_ = next;
      const std::int64_t drawn = std::min(count_of_chain(pixels_left), pixels_left);
      next = next_;
      sink.run(position, drawn, colour);
      position += drawn;
      return position < limits.decode_end;
    };
    // Runs start at the set bits of equal_bits, except at the first code
    // after a run. The bits of 64 nibbles at a time are held in a register:
    // a run found at bit k clears bits k + 1 to k + 3 (its count's two
    // nibbles and the code after it), so the next run is the lowest bit
    // left, found with no load. Every item of the word is drawn before the
    // next word is loaded; codes left before it are drawn then, at most 64.
    // Returns at a word too near the window's end, when a run's count goes
    // on past its first chunk, and when the next item might reach the end
    // of decoding, with next and no_run_at_next at the next item.
    const auto draw_by_words = [&]() __attribute__((always_inline)) {
      constexpr std::int64_t last_word = window_nibbles - words_before_window_end * 64;
      std::int64_t word = next & ~std::int64_t{63};
      if (word > last_word) return;
      constexpr std::uint64_t all_bits = ~std::uint64_t{0};
      std::uint64_t runs = load_u64(equal_bits + word / 8) & all_bits << (next - word) << no_run_at_next;
      while (true) {
        while (runs == 0) {
          word += 64;
          if (word > last_word || position >= roomy_end) return;
          runs = load_u64(equal_bits + word / 8);
          // The codes before the word, none when the last run's count
          // reaches into it: then the code after the count starts no run.
          const std::int64_t behind = word - next;
          const std::int64_t drawn = std::max<std::int64_t>(behind, 0);
          sink_codes_with_room(sink, position, nibbles + next, static_cast<int>(drawn));
          position += drawn;
          next += drawn;
          runs &= all_bits << std::max<std::int64_t>(1 - behind, 0);
          no_run_at_next = behind > 0 ? 0 : 1;
        }
        const int bit = std::countr_zero(runs);
        const std::int64_t run_code = word + bit;
        const int first_chunk = nibbles[run_code + 1] << 4 | nibbles[run_code + 2];
        if (position >= roomy_end || first_chunk == 255) return;
        const std::int64_t code_count = run_code + 1 - next;
        sink_codes_with_room(sink, position, nibbles + next, static_cast<int>(code_count));
        position += code_count;
        sink_run_with_room(sink, position, first_chunk, nibbles[run_code]);
        position += first_chunk;
        next = run_code + 3;
        no_run_at_next = 1;
        runs &= ~std::uint64_t{15} << bit;
      }
    };
    while (true) {
      if (position < roomy_end) draw_by_words();
      // Near the window's end or the end of decoding: one item at a time,
      // with every test.
      if (next >= window_nibbles - item_reach_nibbles) {
        next_ = next;
        if (all_left_is_zeros()) return bytes_read(next);
        load_window(base_bytes_ + next / 2 - 1);
        next = next_;
      }
      int code_count;
      const bool run_follows = codes_to_run(code_count);
      code_count += run_follows ? 1 : 0;
      const std::int64_t codes_left = limits.decode_end - position;
      if (code_count >= codes_left && (code_count > codes_left || !run_follows)) {
        sink.codes(position, nibbles + next, static_cast<int>(codes_left));
        return bytes_read(next + codes_left);
      }
      sink.codes(position, nibbles + next, code_count);
      position += code_count;
      next += code_count;
      if (!run_follows) {
        no_run_at_next = 0;
        continue;
      }
      no_run_at_next = 1;
      const std::uint8_t colour = nibbles[next - 1];
      const int first_chunk = nibbles[next] << 4 | nibbles[next + 1];
      next += 2;
      if (first_chunk == 255) {
        if (!draw_chain_run(colour)) return bytes_read(next);
        continue;
      }
      const std::int64_t drawn = std::min<std::int64_t>(first_chunk, limits.run_end - position);
      sink.run(position, drawn, colour);
      position += drawn;
      if (position >= limits.decode_end) return bytes_read(next);
    }
  }

  std::int64_t bytes_read(std::int64_t next) const { return (2 * base_bytes_ + next + 1) / 2; }

  static void sink_codes_with_room(LinearSink& sink, std::int64_t position, const std::uint8_t* codes,
                                   int count) {
    if constexpr (requires { sink.codes_with_room(position, codes, count); }) {
      sink.codes_with_room(position, codes, count);
    } else {
      sink.codes(position, codes, count);
    }
  }

  static void sink_run_with_room(LinearSink& sink, std::int64_t position, int count, std::uint8_t colour) {
    if constexpr (requires { sink.run_with_room(position, count, colour); }) {
      sink.run_with_room(position, count, colour);
    } else {
      sink.run(position, count, colour);
    }
  }

  int chunk_at(std::int64_t nibble) const { return nibbles_[nibble] << 4 | nibbles_[nibble + 1]; }

  std::int64_t global_nibble() const { return 2 * base_bytes_ + next_; }

  bool all_left_is_zeros() const {
    return options_.past_end == PastStreamEnd::stop_in_zeros && global_nibble() > 2 * options_.stream_bytes;
  }

  // The window from the stream's byte first_byte on (at least 0).
  void load_window(std::int64_t first_byte) {
    first_byte = std::max<std::int64_t>(first_byte, 0);
    next_ -= 2 * (first_byte - base_bytes_);
    base_bytes_ = first_byte;
    source_.read_at(first_byte, std::span(bytes_, window_bytes));
    // The equality of the window's first nibble with the byte before it is
    // never asked for; the byte is there to be read.
    if (avx2_) {
      spread_nibbles_avx2(bytes_, window_bytes, nibbles_, equal_bits_);
    } else {
      spread_nibbles(bytes_, window_bytes, nibbles_, equal_bits_);
    }
  }

  // The window that holds the stream's nibble at global position nibble,
  // one byte before it kept.
  void move_to(std::int64_t nibble) {
    next_ = nibble - 2 * base_bytes_;
    load_window(nibble / 2 - 1);
  }

  // The number of chunks of 255 from nibble next_ on, at most limit, all
  // inside the window.
  std::int64_t chunks_of_255(std::int64_t limit) const {
    constexpr std::uint64_t all_15 = 0x0F0F0F0F0F0F0F0F;
    std::int64_t chunks = 0;
    while (chunks + 4 <= limit) {
      const std::uint64_t differs = load_u64(nibbles_ + next_ + 2 * chunks) ^ all_15;
      if (differs != 0) return chunks + std::countr_zero(differs) / 16;
      chunks += 4;
    }
    while (chunks < limit && chunk_at(next_ + 2 * chunks) == 255) ++chunks;
    return chunks;
  }

  // The count of a run whose first chunk, read already, is 255; next_ is at
  // the second chunk. Reads chunks until one below 255, or on the screen
  // until the count covers pixels_left.
  std::int64_t count_of_chain(std::int64_t pixels_left) {
    constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max() / 256;
    const std::int64_t most_chunks =
        limits_.counts_capped ? std::max<std::int64_t>(1, (pixels_left + 254) / 255) : unlimited;
    std::int64_t chunks = 1;
    const std::int64_t chain_start = global_nibble() - 2;
    bool crossed_window = false;
    while (chunks < most_chunks) {
      const std::int64_t in_window = (window_nibbles - next_) / 2;
      const std::int64_t found = chunks_of_255(std::min(in_window, most_chunks - chunks));
      chunks += found;
      next_ += 2 * found;
      if (chunks == most_chunks) break;
      if (found < in_window) {
        const int last_chunk = chunk_at(next_);
        if (crossed_window && options_.memo != nullptr)
          options_.memo->remember(memo_nibble(chain_start), memo_nibble(global_nibble()));
        next_ += 2;
        return 255 * chunks + last_chunk;
      }
      crossed_window = true;
      std::int64_t resume = global_nibble();
      if (options_.memo != nullptr && !limits_.counts_capped) {
        if (const auto end = options_.memo->chain_end(memo_nibble(resume))) {
          const std::int64_t end_in_stream = *end - 2 * options_.memo_offset_bytes;
          chunks += (end_in_stream - resume) / 2;
          resume = end_in_stream;
        }
      }
      move_to(resume);
    }
    return 255 * chunks;
  }

  std::int64_t memo_nibble(std::int64_t stream_nibble) const {
    return 2 * options_.memo_offset_bytes + stream_nibble;
  }

  BlockSource& source_;
  const LinearSink sink_;
  const LinearLimits limits_;
  const FastDecodeOptions options_;
  const bool avx2_ = uses_avx2();
  // The window holds the stream's bytes from base_bytes_ on; next_ is the
  // next nibble to read, counted from the window's first nibble.
  std::int64_t base_bytes_ = 0;
  std::int64_t next_ = 0;
  // No load reaches past the window's end: items start far enough before
  // it, and a chain of 255 chunks is counted up to it. Left uninitialised,
  // since clearing them would cost a good part of decoding a picture.
  alignas(64) std::uint8_t byte_storage_[64 + window_bytes];
  std::uint8_t* const bytes_ = init_storage(byte_storage_);
  alignas(64) std::uint8_t nibble_storage_[64 + window_nibbles];
  std::uint8_t* const nibbles_ = init_storage(nibble_storage_);
  alignas(64) std::uint8_t equal_bits_[window_nibbles / 8];

  // The window's arrays start after 64 bytes of which the last is defined.
  static std::uint8_t* init_storage(std::uint8_t* storage) {
    storage[63] = 0;
    return storage + 64;
  }
};

}  // namespace fast_decoder_detail

// A block source over bytes in memory.
class MemoryBlockSource {
 public:
  explicit MemoryBlockSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void read_at(std::int64_t offset, std::span<std::uint8_t> into) const {
    const std::size_t size = bytes_.size();
    const std::size_t start =
        offset < static_cast<std::int64_t>(size) ? static_cast<std::size_t>(offset) : size;
    const std::size_t copied = std::min(into.size(), size - start);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), copied, into.begin());
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(copied), into.end(), std::uint8_t{0});
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Pixels held as one line, row after row: the 320 x 200 screen, or a whole
// picture at its own size. A store may reach past its pixels up to the end
// of decoding, since every pixel before that end is drawn later.
class LinearPixels {
 public:
  // pixels holds at least limit pixels; limit is where decoding ends.
  LinearPixels(std::uint8_t* pixels, std::int64_t limit) : pixels_(pixels), limit_(limit) {}

  void codes_with_room(std::int64_t position, const std::uint8_t* codes, int count) const {
    std::uint8_t* to = pixels_ + position;
    copy_32_bytes(to, codes);
    if (count > 32) copy_32_bytes(to + 32, codes + 32);
  }

  void codes(std::int64_t position, const std::uint8_t* codes, int count) const {
    if (position + 64 <= limit_) {
      codes_with_room(position, codes, count);
    } else {
      std::memcpy(pixels_ + position, codes, static_cast<std::size_t>(count));
    }
  }

  void run_with_room(std::int64_t position, int count, std::uint8_t colour) const {
    std::uint8_t* to = pixels_ + position;
    const std::uint8_t* block = colour_blocks[colour].data();
    if (count <= 16) {
      std::memcpy(to, block, 16);
    } else {
      // A loop of stores, since a call to memset costs more than the few
      // stores of at most 254 pixels.
      for (int stored = 0; stored < count; stored += 32) copy_32_bytes(to + stored, block);
    }
  }

  void run(std::int64_t position, std::int64_t count, std::uint8_t colour) const {
    if (count <= 64 && position + 64 <= limit_) {
      run_with_room(position, static_cast<int>(count), colour);
    } else {
      std::memset(pixels_ + position, colour, static_cast<std::size_t>(count));
    }
  }

 private:
  // One load and one store of 32 bytes where the decoder's loop is compiled
  // for AVX2 (memcpy would be two of 16 there), two or more elsewhere.
  static void copy_32_bytes(std::uint8_t* to, const std::uint8_t* from) {
    using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
    Bytes32 bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    std::memcpy(to, &bytes, sizeof bytes);
  }

  // 32 pixels of each colour, loaded as one or two vectors.
  static constexpr auto colour_blocks = [] {
    std::array<std::array<std::uint8_t, 32>, 16> blocks{};
    for (std::size_t colour = 0; colour < blocks.size(); ++colour)
      blocks[colour].fill(static_cast<std::uint8_t>(colour));
    return blocks;
  }();

  std::uint8_t* pixels_;
  std::int64_t limit_;
};

// Decodes the stream of a picture of this header with the linear sink.
// Returns the bytes read; a width or height of 0 or less reads nothing.
template <typename BlockSource, typename LinearSink>
std::int64_t fast_decode_linear(const PictureHeader& header, BlockSource& source, const LinearSink& sink,
                                DecodeExtent extent, const FastDecodeOptions& options = {}) {
  if (header.width <= 0 || header.height <= 0) return 0;
  const fast_decoder_detail::LinearLimits limits = fast_decoder_detail::linear_limits(header, extent);
  fast_decoder_detail::FastDecoder<BlockSource, LinearSink> decoder(source, sink, limits, options);
  return decoder.decode();
}

}  // namespace egaview
