// Every place in a block of bytes where a picture record may start, found in
// one pass: a header of kind 3 with a width and a height of 1 or more; and
// where its pixel stream ends, found when first asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/picture_header.h"
#include "archive/stream_end_finder.h"

namespace egaview::egaarc {

struct PictureStart {
  std::int64_t offset = 0;
  PictureHeader header;
};

class PictureStarts {
 public:
  // Takes the headers that start at or after first_offset and lie wholly
  // inside bytes, which must outlive the object.
  PictureStarts(std::span<const std::uint8_t> bytes, std::int64_t first_offset);

  // The picture that may start at offset, or nullptr.
  const PictureStart* at(std::int64_t offset) const;

  // Those that start at or after offset, in file order.
  std::span<const PictureStart> from(std::int64_t offset) const;

  // The first byte after the stream of start, one of these; nullopt when the
  // stream needs bytes past the end of the block. Streams asked for in file
  // order are found fastest: a later one soon meets one followed before.
  std::optional<std::int64_t> stream_end(const PictureStart& start);

 private:
  std::vector<PictureStart> starts_;
  // Per start, the end once found: -1 for a stream that needs bytes past the
  // block, -2 before it is asked for.
  std::vector<std::int64_t> ends_;
  StreamEndFinder finder_;
};

}  // namespace egaview::egaarc
