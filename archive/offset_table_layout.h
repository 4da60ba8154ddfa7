// Where an archive file keeps its end offset and its table of picture
// offsets, and how their 24-bit values are read.
#pragma once

#include <cstdint>

namespace egaview {

// The end offset lies at offset 1 and the first table entry at offset 7; each
// entry takes three bytes. Offsets count from 0.
inline constexpr std::int32_t end_offset_file_offset = 1;
inline constexpr std::int32_t first_entry_file_offset = 7;
inline constexpr std::int32_t table_entry_size_bytes = 3;

// An unsigned little-endian 24-bit value from its three bytes in file order.
constexpr std::int32_t value_from_24_bits(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return b0 + 256 * b1 + 65536 * b2;
}

}  // namespace egaview
