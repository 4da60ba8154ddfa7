// The header that opens every picture record: four 16-bit little-endian
// signed words.
#pragma once

#include <cstdint>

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

}  // namespace egaview
