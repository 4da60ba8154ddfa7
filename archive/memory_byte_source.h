// A byte source that reads from memory, for the decoder and the readers of
// the record header and the offset table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace egaview {

// Bytes past the end read as zero, as they do past the end of a file.
class MemoryByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t next_byte() { return position_ < bytes_.size() ? bytes_[position_++] : std::uint8_t{0}; }

  void next_bytes(std::span<std::uint8_t> bytes) {
    const std::span<const std::uint8_t> copied =
        bytes_.subspan(position_, std::min(bytes_.size() - position_, bytes.size()));
    std::fill(std::copy(copied.begin(), copied.end(), bytes.begin()), bytes.end(), std::uint8_t{0});
    position_ += copied.size();
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace egaview
