// A byte source over an archive file from an offset on, read through a
// buffer: the offset table's entries as the format's readers take them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "tools/egaarc/files/archive_file.h"

namespace egaview::egaarc {

class FileByteSource {
 public:
  FileByteSource(const ArchiveFile& file, std::int64_t offset);

  // Bytes past the end of the file read as zero.
  std::uint8_t next_byte() { return next_ < filled_ ? buffer_[next_++] : refill(); }

  void next_bytes(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& byte : bytes) byte = next_byte();
  }

 private:
  std::uint8_t refill();

  const ArchiveFile& file_;
  std::int64_t buffer_offset_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace egaview::egaarc
