// A pixel stream read item by item: a colour code, and after a code equal to
// the code before it (unless a run came last) the run count that follows it.
// Where the next item starts and whether a run came last are all that
// decides how the rest of the bytes parse; a picture's size only decides
// after which item decoding stops, the first at which the pixels drawn reach
// its width times its height.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace egaview {

// A parse state: the nibble where the next item starts, counted from the
// start of the bytes, times 2, plus 1 when a run came last (or nothing came
// yet), so that the next code starts no run. Otherwise the code before that
// nibble was a single pixel.
using ParseState = std::int64_t;

constexpr std::int64_t nibble_of(ParseState state) { return state >> 1; }
constexpr bool run_came_last(ParseState state) { return (state & 1) != 0; }
constexpr ParseState parse_state_at(std::int64_t nibble, bool after_run) {
  return nibble * 2 + (after_run ? 1 : 0);
}

// Where a stream that starts at a byte offset starts parsing.
constexpr ParseState stream_start(std::int64_t offset) { return parse_state_at(2 * offset, true); }

// The first byte after a stream whose last item ends at state: a low nibble
// left unused still belongs to the last byte read.
constexpr std::int64_t stream_end_offset(ParseState state) { return (nibble_of(state) + 1) / 2; }

struct StreamItem {
  ParseState next;
  std::int64_t pixels;
  std::int64_t nibbles;
};

namespace stream_items_detail {

// A chunk of 255 continues a run count into the next chunk.
inline constexpr int continued_chunk = 255;

inline int nibble_at(std::span<const std::uint8_t> bytes, std::int64_t index) {
  const std::uint8_t byte = bytes[static_cast<std::size_t>(index >> 1)];
  return (index & 1) != 0 ? byte & 0x0F : byte >> 4;
}

}  // namespace stream_items_detail

// The colour of the pixels that the item at state draws: its first code,
// which a run repeats.
inline std::uint8_t item_colour(std::span<const std::uint8_t> bytes, ParseState state) {
  return static_cast<std::uint8_t>(stream_items_detail::nibble_at(bytes, nibble_of(state)));
}

// The item that starts at state; nullopt when it needs nibbles past the end
// of bytes. Inline, since the scan steps over every item of a file with it.
inline std::optional<StreamItem> next_stream_item(std::span<const std::uint8_t> bytes, ParseState state) {
  using stream_items_detail::nibble_at;
  const std::int64_t nibble_count = 2 * static_cast<std::int64_t>(bytes.size());
  const std::int64_t start = nibble_of(state);
  if (start >= nibble_count) return std::nullopt;
  const int code = nibble_at(bytes, start);
  if (run_came_last(state) || code != nibble_at(bytes, start - 1))
    return StreamItem{parse_state_at(start + 1, false), 1, 1};
  std::int64_t next = start + 1;
  std::int64_t count = 0;
  for (;;) {
    if (next + 1 >= nibble_count) return std::nullopt;
    const int chunk = 16 * nibble_at(bytes, next) + nibble_at(bytes, next + 1);
    next += 2;
    count += chunk;
    if (chunk != stream_items_detail::continued_chunk) break;
  }
  return StreamItem{parse_state_at(next, true), 1 + count, next - start};
}

}  // namespace egaview
