// The archive file open under a file number, read as a byte source by the
// format's readers: a word or a table entry one read_bytes call for its
// group of bytes, from the current position; the decoder's bytes one call
// each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/services/files.h"

namespace egaview {

class NumberedFileSource {
 public:
  NumberedFileSource(Files& files, FileNumber number) : files_(files), number_(number) {}

  std::uint8_t next_byte() {
    std::uint8_t byte = 0;
    files_.read_bytes(number_, std::nullopt, std::span(&byte, 1));
    return byte;
  }

  void next_bytes(std::span<std::uint8_t> bytes) { files_.read_bytes(number_, std::nullopt, bytes); }

 private:
  Files& files_;
  FileNumber number_;
};

// A record's pixel stream in the archive file open under a file number, read
// in blocks by the fast decoder from the stream's position on.
class NumberedFileBlocks {
 public:
  // stream_position: the stream's first byte, counted from 1.
  NumberedFileBlocks(Files& files, FileNumber number, std::int32_t stream_position)
      : files_(files), number_(number), stream_position_(stream_position) {}

  // Bytes past the end of the file read as zero. The decoder reads no
  // further than a few blocks past the stream's end on the screen, which
  // stays far below the largest position.
  void read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const {
    files_.read_bytes(number_, static_cast<std::int32_t>(stream_position_ + offset), bytes);
  }

 private:
  Files& files_;
  FileNumber number_;
  std::int32_t stream_position_;
};

}  // namespace egaview
