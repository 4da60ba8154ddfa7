/*
 * Scans a block one byte at a time for headers that could open a picture and follows each one's
 * pixel stream at once, so the constructor does all the costly work. A match does not move the
 * scan past its stream, so the starts kept may overlap. The lookups afterwards are binary
 * searches, by start over starts_ and by end over ends_, whose indexes match those of
 * offsets_by_end_.
 */
#include "tools/egaarc/picture_starts.h"

#include <algorithm>

#include "archive/memory_byte_source.h"
#include "archive/stream_end_finder.h"

namespace egaview::egaarc {

PictureStarts::PictureStarts(std::span<const std::uint8_t> bytes, std::int64_t first_offset) {
  StreamEndFinder finder(bytes);
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t offset = std::max<std::int64_t>(first_offset, 0);
       offset + picture_header_size_bytes <= size; ++offset) {
    // The kind's two bytes first, since this is asked of every byte.
    const auto at = static_cast<std::size_t>(offset);
    if (bytes[at] != drawn_picture_kind || bytes[at + 1] != 0) continue;
    MemoryByteSource source(bytes.subspan(at, picture_header_size_bytes));
    const PictureHeader header = read_picture_header(source);
    if (header.width < 1 || header.height < 1) continue;
    // Widening the width first makes the product 64-bit.
    starts_.push_back(PictureStart{
        offset, header,
        finder.stream_end(offset + picture_header_size_bytes, std::int64_t{header.width} * header.height)});
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> by_end;
  for (const PictureStart& start : starts_) {
    // A start whose stream is cut stays in starts_, but ending_at never returns it.
    if (start.end) by_end.emplace_back(*start.end, start.offset);
  }
  // Pairs sort by end, then by offset, so (90, 40) and (90, 10) give offsets 10, 40 for end 90.
  std::sort(by_end.begin(), by_end.end());
  for (const auto& [end, offset] : by_end) {
    ends_.push_back(end);
    offsets_by_end_.push_back(offset);
  }
}

const PictureStart* PictureStarts::at(std::int64_t offset) const {
  const auto found =
      std::lower_bound(starts_.begin(), starts_.end(), offset,
                       [](const PictureStart& start, std::int64_t value) { return start.offset < value; });
  return found != starts_.end() && found->offset == offset ? &*found : nullptr;
}

std::span<const PictureStart> PictureStarts::from(std::int64_t offset) const {
  const auto first =
      std::lower_bound(starts_.begin(), starts_.end(), offset,
                       [](const PictureStart& start, std::int64_t value) { return start.offset < value; });
  return std::span(starts_).subspan(static_cast<std::size_t>(first - starts_.begin()));
}

std::span<const std::int64_t> PictureStarts::ending_at(std::int64_t end) const {
  const auto [first, last] = std::equal_range(ends_.begin(), ends_.end(), end);
  // With no match, first equals last and the span is empty.
  return std::span(offsets_by_end_)
      .subspan(static_cast<std::size_t>(first - ends_.begin()), static_cast<std::size_t>(last - first));
}

}  // namespace egaview::egaarc
