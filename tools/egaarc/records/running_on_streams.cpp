#include "tools/egaarc/records/running_on_streams.h"

#include <algorithm>

namespace egaview::egaarc {

namespace {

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
  // A stream may reach as far as the file: the last run of a picture is
  // drawn whole, and its count may go on for any number of chunks of 255.
  bytes_.resize(static_cast<std::size_t>(file_.size_bytes()));
  file_.read_at(0, bytes_);
  bytes_.resize(bytes_.size() + completing_zero_bytes, 0);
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
