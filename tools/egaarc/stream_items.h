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

namespace egaview::egaarc {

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

// The item that starts at state; nullopt when it needs nibbles past the end
// of bytes.
std::optional<StreamItem> next_stream_item(std::span<const std::uint8_t> bytes, ParseState state);

}  // namespace egaview::egaarc
