// The byte source through which the pixel stream decoder reads a record from
// an archive file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "tools/egaarc/archive_file.h"

namespace egaview::egaarc {

// What the source does when the decoder asks for bytes past the end of the
// file.
enum class PastFileEnd {
  // Zeros, as the viewer reads them: the rest of the picture is drawn from them.
  read_zeros,
  // Throws StreamPastFileEnd at the first byte past the end, so that finding
  // where a record ends costs no more than the bytes the file holds.
  stop,
  // Throws StreamPastFileEnd at the second byte past the end. After one zero
  // byte every pending run is complete and each later pixel has colour 0, so
  // a caller whose picture starts as colour 0 has then drawn all of it.
  stop_once_only_colour_0_follows,
};

// Thrown by the source when it stops at the end of the file.
struct StreamPastFileEnd {};

class FileByteSource {
 public:
  FileByteSource(const ArchiveFile& file, std::int64_t offset, PastFileEnd past_end);

  std::uint8_t next_byte() { return next_ < filled_ ? buffer_[next_++] : refill(); }

  // A group of bytes, such as a table entry, byte by byte.
  void next_bytes(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& byte : bytes) byte = next_byte();
  }

  // Whether a byte at or past the end of the file has been asked for.
  bool went_past_file_end() const { return bytes_past_end_ > 0; }

 private:
  std::uint8_t refill();

  const ArchiveFile& file_;
  std::int64_t buffer_offset_;
  PastFileEnd past_end_;
  std::int64_t bytes_past_end_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
};

}  // namespace egaview::egaarc
