// Where the pixel streams of pictures that start anywhere in one block of
// bytes end, and which item draws a given pixel, found without decoding the
// same bytes again for every start.
//
// Parses that start at different bytes soon reach the same parse state
// (stream_items.h) and go on alike from there, so the finder keeps each
// parse it has made as a path of checkpoints with the pixels drawn up to
// each, and a later start walks only until it meets one: the rest is a
// binary search along the paths and a short walk between two checkpoints.
// Every parse state is stepped over once, and each query costs a few
// hundred nibbles besides, whatever the size of its picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/stream_items.h"

namespace egaview {

// An item of a stream and the pixels it draws, all of one colour.
struct ItemAt {
  ParseState start;
  ParseState next;
  // The pixels drawn before it, counted from the stream's start.
  std::int64_t first_pixel;
  std::int64_t pixels;
  std::uint8_t colour;
};

class StreamEndFinder {
 public:
  // bytes must outlive the finder.
  explicit StreamEndFinder(std::span<const std::uint8_t> bytes);

  // The offset of the first byte after the pixel stream that starts at
  // stream_offset and draws a picture of pixel_count pixels (1 or more), as
  // the decoder reads it at the picture's whole size; nullopt when the stream
  // needs bytes past the end of the block.
  std::optional<std::int64_t> stream_end(std::int64_t stream_offset, std::int64_t pixel_count);

  // The item of the stream that starts at stream_offset that draws pixel
  // number pixel (0 or more), counted from the stream's start; nullopt when
  // the stream needs bytes past the end of the block before it.
  std::optional<ItemAt> item_at(std::int64_t stream_offset, std::int64_t pixel);

 private:
  struct Checkpoint {
    ParseState state;
    // Pixels drawn from the path's first checkpoint up to this state.
    std::int64_t pixels;
    // The next checkpoint is one item on, a long one that is not walked again.
    bool one_item_to_next = false;
  };

  struct Path {
    std::vector<Checkpoint> checkpoints;
    // Where the parse goes on after the last checkpoint, once known: another
    // path's checkpoint, reached after link_pixels more pixels.
    std::optional<std::size_t> link_path;
    std::size_t link_index = 0;
    std::int64_t link_pixels = 0;
    bool link_is_one_item = false;
    // The parse needs bytes past the end of the block after drawing these
    // pixels (counted as the checkpoints' are).
    bool runs_out = false;
    std::int64_t pixels_before_running_out = 0;
  };

  struct Place {
    std::size_t path;
    std::size_t index;
  };

  std::optional<StreamItem> step(ParseState state) const { return next_stream_item(bytes_, state); }
  // Whether a checkpoint stands at state: a bit test, which the walks make
  // at every item, inline.
  bool is_checkpoint(ParseState state) const {
    const auto bit = static_cast<std::size_t>(state);
    return (checkpoint_bits_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  std::optional<Place> place_of(ParseState state) const;
  void add_checkpoint(std::size_t path, ParseState state, std::int64_t pixels);

  // An item found on the way, its first pixel counted from where the walk,
  // the resolution or the extension that found it set out.
  ItemAt item(ParseState start, ParseState next, std::int64_t first_pixel, std::int64_t pixels) const;
  // The item during which the pixels drawn from state reach pixels, walking
  // item by item; the caller knows the walk stays within the block.
  ItemAt walk(ParseState state, std::int64_t pixels) const;
  // The same for a parse that stands at a checkpoint.
  std::optional<ItemAt> resolve(Place place, std::int64_t pixels);
  // Goes on with path's parse from its last checkpoint.
  std::optional<ItemAt> extend(std::size_t path, std::int64_t pixels);

  std::span<const std::uint8_t> bytes_;
  // One bit per parse state, set for the checkpoints, so that a walk looks
  // up only the states that are one.
  std::vector<std::uint64_t> checkpoint_bits_;
  std::vector<Path> paths_;
  // The place of every checkpoint by its state: open addressing with linear
  // probing, which costs no allocation per checkpoint, at most half full.
  struct Slot {
    ParseState state = -1;
    std::uint32_t path = 0;
    std::uint32_t index = 0;
  };
  std::size_t slot_of(ParseState state) const;
  std::vector<Slot> slots_ = std::vector<Slot>(1024);
  std::size_t slots_used_ = 0;
};

}  // namespace egaview
