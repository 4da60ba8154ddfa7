// A byte source for the pixel stream decoder that reads from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace egaview {

// Bytes past the end read as zero, as they do past the end of a file.
class MemoryByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t next_byte() { return position_ < bytes_.size() ? bytes_[position_++] : std::uint8_t{0}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace egaview
