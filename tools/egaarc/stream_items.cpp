/*
 * Splits a pixel stream into items, high nibble of each byte first, carrying the parse from item
 * to item in one state number.
 */
#include "tools/egaarc/stream_items.h"

namespace egaview::egaarc {

namespace {

// A chunk of 255 continues a run count into the next chunk.
constexpr int continued_chunk = 255;

int nibble_at(std::span<const std::uint8_t> bytes, std::int64_t index) {
  const std::uint8_t byte = bytes[static_cast<std::size_t>(index >> 1)];
  return (index & 1) != 0 ? byte & 0x0F : byte >> 4;
}

}  // namespace

std::optional<StreamItem> next_stream_item(std::span<const std::uint8_t> bytes, ParseState state) {
  const std::int64_t nibble_count = 2 * static_cast<std::int64_t>(bytes.size());
  const std::int64_t start = nibble_of(state);
  if (start >= nibble_count) return std::nullopt;
  const int code = nibble_at(bytes, start);
  // The flag is set at the start of a stream, so the nibble before it, which may not exist, is not
  // read.
  if (run_came_last(state) || code != nibble_at(bytes, start - 1))
    return StreamItem{parse_state_at(start + 1, false), 1, 1};
  // In bytes 33 02 the second 3 repeats the first, and chunk 02 makes it 1 + 2 pixels over 3
  // nibbles.
  std::int64_t next = start + 1;
  std::int64_t count = 0;
  for (;;) {
    if (next + 1 >= nibble_count) return std::nullopt;
    const int chunk = 16 * nibble_at(bytes, next) + nibble_at(bytes, next + 1);
    next += 2;
    count += chunk;
    if (chunk != continued_chunk) break;
  }
  return StreamItem{parse_state_at(next, true), 1 + count, next - start};
}

}  // namespace egaview::egaarc
