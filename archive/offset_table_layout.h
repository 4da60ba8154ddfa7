// Where an archive file keeps its end offset and its table of picture
// offsets, and how their 24-bit values are read.
// The format as a whole, with a worked example: docs/format.md.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace egaview {

// The seven-byte header holds the end offset at offset 1; bytes 0 and 4 to 6
// are never read. The first table entry follows the header, and each entry
// takes three bytes. Offsets count from 0.
inline constexpr std::int32_t archive_header_size_bytes = 7;
inline constexpr std::int32_t end_offset_file_offset = 1;
inline constexpr std::int32_t first_entry_file_offset = archive_header_size_bytes;
inline constexpr std::int32_t table_entry_size_bytes = 3;

// The most pictures the viewer's table holds (65,536 bytes of 32-bit
// entries); an archive of more cannot be shown.
inline constexpr int max_table_entries = 16384;

// The largest offset plus one: the values are 24 bits wide.
inline constexpr std::int64_t offset_limit = std::int64_t{1} << 24;

using TableValueBytes = std::array<std::uint8_t, table_entry_size_bytes>;

// An unsigned little-endian 24-bit value from its three bytes in file order.
constexpr std::int32_t value_from_24_bits(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return b0 + 256 * b1 + 65536 * b2;
}

constexpr std::int32_t value_from_24_bits(const TableValueBytes& bytes) {
  return value_from_24_bits(bytes[0], bytes[1], bytes[2]);
}

// The next 24-bit value of source, read as one group of three bytes. A byte
// source gives its next bytes with void next_bytes(std::span<std::uint8_t>),
// zeros past the end of its data.
template <typename ByteSource>
std::int32_t read_24_bit_value(ByteSource& source) {
  TableValueBytes bytes{};
  source.next_bytes(std::span(bytes));
  return value_from_24_bits(bytes);
}

}  // namespace egaview
