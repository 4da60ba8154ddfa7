// Writes a pixel stream nibble by nibble: colour codes and run counts.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace egaview {

// Packs nibbles into bytes, the high nibble of each byte first.
class NibbleWriter {
 public:
  NibbleWriter() = default;

  // Goes on from the first nibble_count nibbles of bytes; the nibbles after
  // them are dropped.
  NibbleWriter(std::vector<std::uint8_t> bytes, std::int64_t nibble_count)
      : bytes_(std::move(bytes)), high_next_(nibble_count % 2 == 0) {
    bytes_.resize(static_cast<std::size_t>((nibble_count + 1) / 2));
    if (!high_next_) bytes_.back() &= 0xF0;
  }

  void put(int nibble) {
    if (high_next_) {
      bytes_.push_back(static_cast<std::uint8_t>(nibble << 4));
    } else {
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | nibble);
    }
    high_next_ = !high_next_;
  }

  // A count is stored as chunks of 255 followed by one chunk below 255.
  void put_run_count(std::int64_t count) {
    for (; count >= continued_chunk; count -= continued_chunk) put_chunk(continued_chunk);
    put_chunk(static_cast<int>(count));
  }

  std::vector<std::uint8_t> take_bytes() { return std::move(bytes_); }

 private:
  static constexpr int continued_chunk = 255;

  void put_chunk(int chunk) {
    put(chunk >> 4);
    put(chunk & 0x0F);
  }

  std::vector<std::uint8_t> bytes_;
  bool high_next_ = true;
};

}  // namespace egaview
