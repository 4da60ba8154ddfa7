/*
 * Refills the 16384-byte buffer behind next_byte each time its bytes are used up, reading the file
 * onwards from the given offset.
 */
#include "tools/egaarc/files/file_byte_source.h"

#include <algorithm>

namespace egaview::egaarc {

FileByteSource::FileByteSource(const ArchiveFile& file, std::int64_t offset)
    : file_(file), buffer_offset_(offset) {}

std::uint8_t FileByteSource::refill() {
  buffer_offset_ += static_cast<std::int64_t>(filled_);
  next_ = 0;
  filled_ = 0;
  const std::int64_t left_in_file = file_.size_bytes() - buffer_offset_;
  // filled_ stays 0 here, so buffer_offset_ stops moving.
  if (left_in_file <= 0) return 0;
  filled_ = static_cast<std::size_t>(std::min<std::int64_t>(left_in_file, std::ssize(buffer_)));
  file_.read_at(buffer_offset_, std::span(buffer_.data(), filled_));
  return buffer_[next_++];
}

}  // namespace egaview::egaarc
