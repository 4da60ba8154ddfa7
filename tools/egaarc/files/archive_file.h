// An archive file opened for reading, read by offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/services/read_only_file.h"

namespace egaview::egaarc {

class ArchiveFile {
 public:
  // Opens path read-only. Throws CommandFailure (exit code 2) naming the file
  // when it cannot be opened or is not a regular file.
  explicit ArchiveFile(std::filesystem::path path);
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::int64_t size_bytes() const { return size_bytes_; }

  // Fills bytes from offset on. Bytes at and past the end of the file read as
  // zero, as the viewer reads them. A failing read throws CommandFailure.
  void read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const;

 private:
  std::filesystem::path path_;
  ReadOnlyFile file_;
  std::int64_t size_bytes_ = 0;
};

}  // namespace egaview::egaarc
