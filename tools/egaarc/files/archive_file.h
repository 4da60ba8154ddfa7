// An archive file opened for reading, read by offset: a regular file read
// where it lies, or standard input ("-"), a pipe, FIFO or device read whole
// into memory once, bounded by the largest archive the format allows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/services/read_only_file.h"

namespace egaview::egaarc {

// The most bytes an input that is not a regular file may hold: an archive is
// shorter than its 24-bit offsets reach.
inline constexpr std::int64_t largest_streamed_input_bytes = std::int64_t{1} << 24;

class ArchiveFile {
 public:
  // Opens path read-only ("-" is standard input). Throws CommandFailure
  // (exit code 2) naming the file when it cannot be opened or read, is a
  // directory or socket, or is a stream of more than
  // largest_streamed_input_bytes.
  explicit ArchiveFile(std::filesystem::path path);
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::int64_t size_bytes() const { return size_bytes_; }

  // Fills bytes from offset on. Bytes at and past the end of the file read as
  // zero, as the viewer reads them. A failing read throws CommandFailure.
  void read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const;

 private:
  void read_stream(int descriptor);

  std::filesystem::path path_;
  ReadOnlyFile file_;
  // What a stream held; empty for a regular file.
  std::vector<std::uint8_t> streamed_;
  std::int64_t size_bytes_ = 0;
};

}  // namespace egaview::egaarc
