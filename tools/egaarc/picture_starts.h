// Every place in a block of bytes where a picture record may start, found in
// one pass: a header of kind 3 with a width and a height of 1 or more, and
// where its pixel stream ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/picture_header.h"

namespace egaview::egaarc {

struct PictureStart {
  std::int64_t offset = 0;
  PictureHeader header;
  // The first byte after its stream; nullopt when the stream needs bytes
  // past the end of the block.
  std::optional<std::int64_t> end;
};

class PictureStarts {
 public:
  // Takes the headers that start at or after first_offset and lie wholly
  // inside bytes. The streams are followed in file order, which the stream
  // end finder serves best: a later stream soon meets one followed before.
  PictureStarts(std::span<const std::uint8_t> bytes, std::int64_t first_offset);

  // The picture that may start at offset, or nullptr.
  const PictureStart* at(std::int64_t offset) const;

  // Those that start at or after offset, in file order.
  std::span<const PictureStart> from(std::int64_t offset) const;

  // The offsets of those whose streams end at end, in file order.
  std::span<const std::int64_t> ending_at(std::int64_t end) const;

 private:
  std::vector<PictureStart> starts_;
  // The ends of the streams that end inside the block, ascending, and the
  // offset of each one's picture.
  std::vector<std::int64_t> ends_;
  std::vector<std::int64_t> offsets_by_end_;
};

}  // namespace egaview::egaarc
