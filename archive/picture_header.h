// The header that opens every picture record: four 16-bit little-endian
// signed words.
// The format as a whole, with a worked example: docs/format.md.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace egaview {

struct PictureHeader {
  std::int16_t kind = 0;
  std::int16_t width = 0;        // pixels per row
  std::int16_t height = 0;       // number of rows
  std::int16_t fourth_word = 0;  // read with the others and not used
};

// Only records of this kind hold a pixel stream; any other kind is reported.
inline constexpr std::int16_t drawn_picture_kind = 3;

inline constexpr int picture_header_size_bytes = 8;

// A little-endian word: the first byte is the least significant.
constexpr std::int16_t word_from_bytes(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::int16_t>(low | (high << 8));
}

// The next word of source, read as one group of two bytes. A byte source
// gives its next bytes with void next_bytes(std::span<std::uint8_t>), zeros
// past the end of its data.
template <typename ByteSource>
std::int16_t read_word(ByteSource& source) {
  std::array<std::uint8_t, 2> bytes{};
  source.next_bytes(std::span(bytes));
  return word_from_bytes(bytes[0], bytes[1]);
}

// The header at the start of source: the four words read one by one, in the
// order they lie in the record.
template <typename ByteSource>
PictureHeader read_picture_header(ByteSource& source) {
  PictureHeader header;
  header.kind = read_word(source);
  header.width = read_word(source);
  header.height = read_word(source);
  header.fourth_word = read_word(source);
  return header;
}

}  // namespace egaview
