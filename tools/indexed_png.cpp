/*
 * Assembles a PNG in memory: signature, header, palette, compressed rows and end mark, each after
 * the signature framed by chunk. The pixel rows are first laid out with a filter byte each, then
 * zlib_stream replaces repeats with matches and sends the rest as literals through BitWriter,
 * which packs the bits into the output. Two checksums are kept apart: Adler-32 covers the rows
 * before compression, CRC-32 covers each chunk as stored.
 */
#include "tools/indexed_png.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "platform/services/framebuffer.h"

namespace egaview {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Deflate's longest match and the bases and extra bits of its length and
// distance codes (RFC 1951, 3.2.5).
constexpr int max_match_length = 258;
// Deflate has no code for a shorter match, so repeats of one or two bytes go out as literals.
constexpr int min_match_length = 3;
// Each entry is the smallest length its code stands for, and the table below gives the bits that
// pick one above it. Length 14 falls under base 13, index 9, so it is sent as symbol 266 with one
// extra bit set. 258 has a code of its own without extra bits.
constexpr std::array<int, 29> length_bases = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra_bits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> distance_bases = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// The last code reaches 24577 + 8191 = 32768, the farthest distance that can be written.
constexpr std::array<int, 30> distance_extra_bits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits as deflate packs them: from the lowest bit of each byte up.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}

  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit(value >> i & 1u);
  }
  // A Huffman code goes from its highest bit down.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit(value >> i & 1u);
  }
  // Runs after every eighth bit and once at the end, where the unused high bits of the last byte
  // stay zero. Without pending bits it adds nothing.
  void flush() {
    if (count_ > 0) out_.push_back(current_);
    current_ = 0;
    count_ = 0;
  }

 private:
  // value must be 0 or 1, since higher bits would spill into the places of later ones.
  void bit(std::uint32_t value) {
    current_ = static_cast<std::uint8_t>(current_ | value << count_);
    if (++count_ == 8) flush();
  }

  Bytes& out_;
  std::uint8_t current_ = 0;
  int count_ = 0;
};

// The fixed literal/length code of a symbol (RFC 1951, 3.2.6).
void fixed_literal_code(BitWriter& writer, int symbol) {
  // The four ranges differ in length and first code: symbol 65 is 0x71 in 8 bits, 144 is 0x190 in
  // 9, and 256 is 0 in 7.
  if (symbol < 144) {
    writer.code(static_cast<std::uint32_t>(0x30 + symbol), 8);
  } else if (symbol < 256) {
    writer.code(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  } else if (symbol < 280) {
    writer.code(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    writer.code(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
  }
}

template <std::size_t n>
std::size_t base_index(const std::array<int, n>& bases, int value) {
  // The last base not above value. The value must be at least the first base, or the index would
  // fall before the table.
  return static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), value) - bases.begin() - 1);
}

// The order is fixed by the format: length code, its extra bits, distance code, its extra bits. A
// distance of 33 has index 10 and four extra bits, all zero.
void match(BitWriter& writer, int length, int distance) {
  const std::size_t length_index = base_index(length_bases, length);
  fixed_literal_code(writer, 257 + static_cast<int>(length_index));
  writer.bits(static_cast<std::uint32_t>(length - length_bases[length_index]),
              length_extra_bits[length_index]);
  const std::size_t distance_index = base_index(distance_bases, distance);
  // A fixed distance code is simply its index in five bits, but sent highest bit first, unlike the
  // extra bits after it.
  writer.code(static_cast<std::uint32_t>(distance_index), 5);
  writer.bits(static_cast<std::uint32_t>(distance - distance_bases[distance_index]),
              distance_extra_bits[distance_index]);
}

// How many bytes from at on repeat those distance before them.
int repeat_length(const Bytes& data, std::size_t at, std::size_t distance) {
  // Nothing lies that far back yet, so the first row can only use runs, and the very first byte is
  // a literal.
  if (at < distance) return 0;
  const std::size_t limit = std::min(data.size() - at, static_cast<std::size_t>(max_match_length));
  // The match may overlap the bytes it copies: in five equal bytes, the second repeats the one
  // before it for a length of 4 at distance 1.
  std::size_t length = 0;
  while (length < limit && data[at + length] == data[at + length - distance]) ++length;
  return static_cast<int>(length);
}

// A zlib stream of one final block of fixed codes, whose matches are a run
// of one byte or the row above.
Bytes zlib_stream(const Bytes& data, std::size_t row_bytes) {
  // The two header bytes name deflate with a 32 KiB window; read as one number, 0x7801, they are a
  // multiple of 31, as zlib requires.
  Bytes out = {0x78, 0x01};
  BitWriter writer(out);
  writer.bits(1, 1);  // the final block
  writer.bits(1, 2);  // of fixed codes
  for (std::size_t at = 0; at < data.size();) {
    const int above = repeat_length(data, at, row_bytes);
    const int run = repeat_length(data, at, 1);
    const int length = std::max(above, run);
    if (length >= min_match_length) {
      // On a tie the row above is taken; either distance decodes to the same bytes.
      match(writer, length, above >= run ? static_cast<int>(row_bytes) : 1);
      at += static_cast<std::size_t>(length);
    } else {
      fixed_literal_code(writer, data[at]);
      ++at;
    }
  }
  fixed_literal_code(writer, 256);  // the end of the block
  // The checksum is appended straight to out and must start on a whole byte, so the pending bits
  // have to be written first.
  writer.flush();
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    // Reducing at every step keeps both sums below 65536, so they fit the two halves of the
    // checksum. A single zero byte gives a = 1 and b = 1, or 0x00010001.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // The polynomial is in its bit-reversed form, which is why the register shifts right and tests
    // its lowest bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void put_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data but not the length.
// An empty chunk is therefore 12 bytes.
void chunk(Bytes& png, std::string_view type, const Bytes& data) {
  put_u32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed_from = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  put_u32(png, crc32(png, typed_from));
}

}  // namespace

// codes must hold at least width_px times height_px entries, and neither size may be negative, as
// both are converted to unsigned.
std::vector<std::uint8_t> indexed_png(int width_px, int height_px, const std::vector<std::uint8_t>& codes) {
  const auto width = static_cast<std::size_t>(width_px);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_u32(header, static_cast<std::uint32_t>(width_px));
  put_u32(header, static_cast<std::uint32_t>(height_px));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, no filters, not interlaced
  chunk(png, "IHDR", header);
  Bytes palette;
  for (const std::uint32_t rgb : ega_palette_rgb) {
    for (int shift = 16; shift >= 0; shift -= 8) palette.push_back(static_cast<std::uint8_t>(rgb >> shift));
  }
  chunk(png, "PLTE", palette);
  // Each row led by its filter, none.
  Bytes rows;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height_px); ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), codes.begin() + static_cast<std::ptrdiff_t>(y * width),
                codes.begin() + static_cast<std::ptrdiff_t>((y + 1) * width));
  }
  // The row length includes the filter byte, so a match at that distance lines up with the same
  // column one row up: 33 bytes for a width of 32.
  chunk(png, "IDAT", zlib_stream(rows, width + 1));
  chunk(png, "IEND", {});
  return png;
}

}  // namespace egaview
