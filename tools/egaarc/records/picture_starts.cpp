/*
 * Collects candidate headers in one scan but follows a pixel stream only when stream_end is first
 * called for it, then remembers the answer. Slot i of ends_ belongs to starts_[i]. The pointers
 * and spans that at and from return lead into starts_, and stream_end relies on that to turn a
 * start back into its slot.
 */
#include "tools/egaarc/records/picture_starts.h"

#include <algorithm>

#include "archive/memory_byte_source.h"

namespace egaview::egaarc {

namespace {

// Neither marker can clash with a real end, which lies after a header at offset 0 or later.
constexpr std::int64_t past_the_block = -1;
constexpr std::int64_t not_asked_for = -2;

bool starts_before(const PictureStart& start, std::int64_t offset) { return start.offset < offset; }

}  // namespace

PictureStarts::PictureStarts(std::span<const std::uint8_t> bytes, std::int64_t first_offset)
    : finder_(bytes) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t offset = std::max<std::int64_t>(first_offset, 0);
       offset + picture_header_size_bytes <= size; ++offset) {
    // The kind's two bytes first, since this is asked of every byte.
    const auto at = static_cast<std::size_t>(offset);
    if (bytes[at] != drawn_picture_kind || bytes[at + 1] != 0) continue;
    MemoryByteSource source(bytes.subspan(at, picture_header_size_bytes));
    const PictureHeader header = read_picture_header(source);
    if (header.width >= 1 && header.height >= 1) starts_.push_back(PictureStart{offset, header});
  }
  ends_.assign(starts_.size(), not_asked_for);
}

const PictureStart* PictureStarts::at(std::int64_t offset) const {
  const auto found = std::lower_bound(starts_.begin(), starts_.end(), offset, starts_before);
  return found != starts_.end() && found->offset == offset ? &*found : nullptr;
}

std::span<const PictureStart> PictureStarts::from(std::int64_t offset) const {
  const auto first = std::lower_bound(starts_.begin(), starts_.end(), offset, starts_before);
  return std::span(starts_).subspan(static_cast<std::size_t>(first - starts_.begin()));
}

std::optional<std::int64_t> PictureStarts::stream_end(const PictureStart& start) {
  // The index comes from the address, so start must be an element of starts_ itself; a copy would
  // not lead to its slot.
  std::int64_t& end = ends_[static_cast<std::size_t>(&start - starts_.data())];
  if (end == not_asked_for) {
    // The result for a cut stream is stored too, so it is not followed again.
    end = finder_
              .stream_end(start.offset + picture_header_size_bytes,
                          std::int64_t{start.header.width} * start.header.height)
              .value_or(past_the_block);
  }
  if (end == past_the_block) return std::nullopt;
  return end;
}

}  // namespace egaview::egaarc
