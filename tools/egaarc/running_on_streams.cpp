#include "tools/egaarc/running_on_streams.h"

#include <algorithm>

#include "tools/egaarc/record_survey.h"

namespace egaview::egaarc {

namespace {

// A stream of pixel_count pixels takes at most two nibbles a pixel (two
// codes and a one-chunk run count draw two pixels at least), and a byte
// that holds a last low nibble unused.
std::int64_t longest_stream_bytes(std::int64_t pixel_count) { return pixel_count + 1; }

// Two zero bytes complete any item that the end of the file cuts; after
// them every pixel is colour 0.
constexpr std::size_t completing_zero_bytes = 2;

}  // namespace

RunningOnStreams::RunningOnStreams(const ArchiveFile& file, std::span<const std::int32_t> offsets)
    : file_(file), offsets_(offsets.begin(), offsets.end()) {
  std::sort(offsets_.begin(), offsets_.end());
  offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
}

std::int64_t RunningOnStreams::next_record_offset(std::int32_t offset) const {
  const auto next = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
  return next != offsets_.end() ? *next : file_.size_bytes();
}

StreamEndFinder& RunningOnStreams::finder() {
  if (finder_) return *finder_;
  std::int64_t reach = 0;
  for (const std::int32_t offset : offsets_) {
    const PictureHeader header = read_record_header(file_, offset);
    if (header.width > 0 && header.height > 0) {
      reach = std::max(reach, std::int64_t{offset} + picture_header_size_bytes +
                                  longest_stream_bytes(std::int64_t{header.width} * header.height));
    }
  }
  const std::int64_t in_file = std::min(file_.size_bytes(), reach);
  bytes_.resize(static_cast<std::size_t>(in_file));
  file_.read_at(0, bytes_);
  if (reach > in_file) bytes_.resize(bytes_.size() + completing_zero_bytes, 0);
  return finder_.emplace(bytes_);
}

std::optional<std::int64_t> RunningOnStreams::stream_end(std::int64_t stream_offset,
                                                         std::int64_t pixel_count) {
  return finder().stream_end(stream_offset, pixel_count);
}

std::optional<ItemAt> RunningOnStreams::item_at(std::int64_t stream_offset, std::int64_t pixel) {
  return finder().item_at(stream_offset, pixel);
}

}  // namespace egaview::egaarc
