#include "archive/stream_end_finder.h"

#include <algorithm>
#include <bit>

namespace egaview {

namespace {

// A path has a checkpoint at least every this many nibbles, and at both ends
// of every item at least this long, such as a long chain of 255 chunks, so
// that no walk between two checkpoints steps over a long item. Each
// checkpoint costs an insertion into a table far larger than the caches;
// fewer of them make each query walk further: on 16 MiB archives 128 took
// half the time of 32, and 256 no less than 128.
constexpr std::int64_t checkpoint_spacing_nibbles = 128;

}  // namespace

// Parse states run up to the one at the nibble after the last, with its flag.
StreamEndFinder::StreamEndFinder(std::span<const std::uint8_t> bytes)
    : bytes_(bytes), checkpoint_bits_((parse_state_at(2 * bytes.size() + 1, true) + 63) / 64) {}

// The slot that holds state, or the empty one where it would go.
std::size_t StreamEndFinder::slot_of(ParseState state) const {
  const std::size_t mask = slots_.size() - 1;
  // Fibonacci hashing: the top bits of the product spread states that
  // differ in their low bits alone.
  const int bits = std::countr_zero(slots_.size());
  std::size_t slot =
      static_cast<std::size_t>(static_cast<std::uint64_t>(state) * 0x9E3779B97F4A7C15U >> (64 - bits));
  while (slots_[slot].state != state && slots_[slot].state != -1) slot = (slot + 1) & mask;
  return slot;
}

std::optional<StreamEndFinder::Place> StreamEndFinder::place_of(ParseState state) const {
  if (!is_checkpoint(state)) return std::nullopt;
  const Slot& slot = slots_[slot_of(state)];
  return Place{slot.path, slot.index};
}

void StreamEndFinder::add_checkpoint(std::size_t path, ParseState state, std::int64_t pixels) {
  std::vector<Checkpoint>& checkpoints = paths_[path].checkpoints;
  const auto bit = static_cast<std::size_t>(state);
  checkpoint_bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  if (2 * (slots_used_ + 1) > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& moved : old) {
      if (moved.state != -1) slots_[slot_of(moved.state)] = moved;
    }
  }
  slots_[slot_of(state)] =
      Slot{state, static_cast<std::uint32_t>(path), static_cast<std::uint32_t>(checkpoints.size())};
  ++slots_used_;
  checkpoints.push_back(Checkpoint{state, pixels});
}

std::optional<std::int64_t> StreamEndFinder::stream_end(std::int64_t stream_offset,
                                                        std::int64_t pixel_count) {
  const std::optional<ItemAt> last = item_at(stream_offset, pixel_count - 1);
  if (!last) return std::nullopt;
  return stream_end_offset(last->next);
}

std::optional<ItemAt> StreamEndFinder::item_at(std::int64_t stream_offset, std::int64_t pixel) {
  // Every stream takes a byte at least.
  if (stream_offset >= std::ssize(bytes_)) return std::nullopt;
  const ParseState start = stream_start(stream_offset);
  // The item sought is the one after which pixel + 1 pixels are drawn.
  if (const std::optional<Place> known = place_of(start)) return resolve(*known, pixel + 1);
  paths_.emplace_back();
  add_checkpoint(paths_.size() - 1, start, 0);
  return extend(paths_.size() - 1, pixel + 1);
}

ItemAt StreamEndFinder::item(ParseState start, ParseState next, std::int64_t first_pixel,
                             std::int64_t pixels) const {
  return ItemAt{start, next, first_pixel, pixels, item_colour(bytes_, start)};
}

ItemAt StreamEndFinder::walk(ParseState state, std::int64_t pixels) const {
  std::int64_t drawn = 0;
  for (;;) {
    const StreamItem next = step(state).value();
    if (drawn + next.pixels >= pixels) return item(state, next.next, drawn, next.pixels);
    drawn += next.pixels;
    state = next.next;
  }
}

namespace {

// An item found from a point that lies travelled pixels after the start.
std::optional<ItemAt> moved_on(std::optional<ItemAt> found, std::int64_t travelled) {
  if (found) found->first_pixel += travelled;
  return found;
}

}  // namespace

std::optional<ItemAt> StreamEndFinder::resolve(Place place, std::int64_t pixels) {
  // The pixels drawn from where the resolution set out to place.
  std::int64_t travelled = 0;
  for (;;) {
    const Path& path = paths_[place.path];
    const std::vector<Checkpoint>& checkpoints = path.checkpoints;
    const std::int64_t base = checkpoints[place.index].pixels;
    const std::int64_t target = base + pixels;
    const auto reached = std::lower_bound(
        checkpoints.begin() + static_cast<std::ptrdiff_t>(place.index), checkpoints.end(), target,
        [](const Checkpoint& checkpoint, std::int64_t value) { return checkpoint.pixels < value; });
    if (reached != checkpoints.end()) {
      // The checkpoint at place has drawn fewer pixels than the target, so
      // the one found is a later one, and the item sought lies after the one
      // before.
      const Checkpoint& before = *std::prev(reached);
      const std::int64_t to_before = travelled + before.pixels - base;
      if (before.one_item_to_next)
        return item(before.state, reached->state, to_before, reached->pixels - before.pixels);
      return moved_on(walk(before.state, target - before.pixels), to_before);
    }
    const Checkpoint& last = checkpoints.back();
    const std::int64_t left = target - last.pixels;
    const std::int64_t to_last = travelled + last.pixels - base;
    if (!path.link_path) {
      if (path.runs_out) {
        if (left > path.pixels_before_running_out - last.pixels) return std::nullopt;
        return moved_on(walk(last.state, left), to_last);
      }
      return moved_on(extend(place.path, left), to_last);
    }
    if (left <= path.link_pixels) {
      if (path.link_is_one_item)
        return item(last.state, paths_[*path.link_path].checkpoints[path.link_index].state, to_last,
                    path.link_pixels);
      return moved_on(walk(last.state, left), to_last);
    }
    pixels = left - path.link_pixels;
    travelled = to_last + path.link_pixels;
    place = Place{*path.link_path, path.link_index};
  }
}

std::optional<ItemAt> StreamEndFinder::extend(std::size_t path, std::int64_t pixels) {
  ParseState state = paths_[path].checkpoints.back().state;
  const std::int64_t base = paths_[path].checkpoints.back().pixels;
  std::int64_t drawn = base;
  const std::int64_t target = drawn + pixels;
  std::int64_t since_checkpoint_nibbles = 0;
  for (;;) {
    const std::optional<StreamItem> next = step(state);
    if (!next) {
      paths_[path].runs_out = true;
      paths_[path].pixels_before_running_out = drawn;
      return std::nullopt;
    }
    const bool long_item = next->nibbles >= checkpoint_spacing_nibbles;
    if (long_item) {
      if (paths_[path].checkpoints.back().state != state) add_checkpoint(path, state, drawn);
      paths_[path].checkpoints.back().one_item_to_next = true;
    }
    const ParseState item_start = state;
    drawn += next->pixels;
    state = next->next;
    since_checkpoint_nibbles += next->nibbles;
    if (is_checkpoint(state)) {
      const Place met = *place_of(state);
      Path& joined = paths_[path];
      joined.link_path = met.path;
      joined.link_index = met.index;
      joined.link_pixels = drawn - joined.checkpoints.back().pixels;
      joined.link_is_one_item = long_item;
      if (drawn >= target) return item(item_start, state, drawn - next->pixels - base, next->pixels);
      return moved_on(resolve(met, target - drawn), drawn - base);
    }
    if (long_item || since_checkpoint_nibbles >= checkpoint_spacing_nibbles) {
      add_checkpoint(path, state, drawn);
      since_checkpoint_nibbles = 0;
    }
    if (drawn >= target) return item(item_start, state, drawn - next->pixels - base, next->pixels);
  }
}

}  // namespace egaview
