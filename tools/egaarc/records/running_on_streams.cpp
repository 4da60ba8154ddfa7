#include "tools/egaarc/records/running_on_streams.h"

#include <algorithm>
#include <string>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

// Two zero bytes complete any item that the end of the file cuts; after
// them every pixel is colour 0.
constexpr std::size_t completing_zero_bytes = 2;

// The most of a file held to follow such streams: far more than any archive
// (shorter than 16 MiB) and its streams need, and what a 32-bit machine can
// hold with the finder's tables.
constexpr std::int64_t largest_held_bytes = std::int64_t{256} << 20;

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
  held_bytes_ = std::min(file_.size_bytes(), largest_held_bytes);
  bytes_.resize(static_cast<std::size_t>(held_bytes_));
  file_.read_at(0, bytes_);
  bytes_.resize(bytes_.size() + completing_zero_bytes, 0);
  return finder_.emplace(bytes_);
}

void RunningOnStreams::refuse_past_held_bytes(std::optional<std::int64_t> end_nibble) const {
  if (held_bytes_ == file_.size_bytes()) return;
  if (!end_nibble || *end_nibble > 2 * held_bytes_) {
    throw file_error(file_.path(), "a pixel stream runs on past the first " +
                                       std::to_string(held_bytes_ >> 20) +
                                       " MiB of the file, more than egaarc follows");
  }
}

std::optional<std::int64_t> RunningOnStreams::stream_end(std::int64_t stream_offset,
                                                         std::int64_t pixel_count) {
  const std::optional<std::int64_t> end = finder().stream_end(stream_offset, pixel_count);
  refuse_past_held_bytes(end ? std::optional(2 * *end) : std::nullopt);
  return end;
}

std::optional<ItemAt> RunningOnStreams::item_at(std::int64_t stream_offset, std::int64_t pixel) {
  const std::optional<ItemAt> item = finder().item_at(stream_offset, pixel);
  refuse_past_held_bytes(item ? std::optional(nibble_of(item->next)) : std::nullopt);
  return item;
}

}  // namespace egaview::egaarc
