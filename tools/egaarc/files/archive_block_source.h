// The block source through which the fast decoder reads a record's pixel
// stream from an archive file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "tools/egaarc/files/archive_file.h"

namespace egaview::egaarc {

class ArchiveBlockSource {
 public:
  ArchiveBlockSource(const ArchiveFile& file, std::int64_t stream_offset)
      : file_(file), stream_offset_(stream_offset) {}

  // Bytes past the end of the file read as zero.
  void read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const {
    file_.read_at(stream_offset_ + offset, bytes);
  }

  // The stream's bytes that lie within the file.
  std::int64_t bytes_in_file() const {
    return std::max<std::int64_t>(0, file_.size_bytes() - stream_offset_);
  }

 private:
  const ArchiveFile& file_;
  std::int64_t stream_offset_;
};

}  // namespace egaview::egaarc
