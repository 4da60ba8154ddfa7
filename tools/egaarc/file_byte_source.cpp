/*
 * Hands out a file's bytes one by one from a buffer of up to 16384 bytes, and applies the past_end
 * policy once the file is used up.
 */
#include "tools/egaarc/file_byte_source.h"

#include <algorithm>
#include <span>

namespace egaview::egaarc {

FileByteSource::FileByteSource(const ArchiveFile& file, std::int64_t offset, PastFileEnd past_end)
    : file_(file), buffer_offset_(offset), past_end_(past_end) {}

std::uint8_t FileByteSource::refill() {
  // Before the first read and past the end filled_ is 0, so the offset then stays where it is.
  buffer_offset_ += static_cast<std::int64_t>(filled_);
  next_ = 0;
  filled_ = 0;
  const std::int64_t left_in_file = file_.size_bytes() - buffer_offset_;
  if (left_in_file <= 0) {
    ++bytes_past_end_;
    const bool stops = past_end_ == PastFileEnd::stop ||
                       (past_end_ == PastFileEnd::stop_once_only_colour_0_follows && bytes_past_end_ > 1);
    if (stops) throw StreamPastFileEnd{};
    return 0;
  }
  filled_ = static_cast<std::size_t>(std::min<std::int64_t>(left_in_file, std::ssize(buffer_)));
  file_.read_at(buffer_offset_, std::span(buffer_.data(), filled_));
  return buffer_[next_++];
}

}  // namespace egaview::egaarc
