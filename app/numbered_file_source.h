// The archive file open under a file number, read as a byte source by the
// format's readers: the decoder's bytes one read_bytes call each, a word or a
// table entry one call for its group of bytes, all from the current position.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/files.h"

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

}  // namespace egaview
