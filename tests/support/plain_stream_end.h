// Where the plain decoder ends a pixel stream held in memory: the reference
// that the tests and fuzzers hold egaarc's faster stream readers against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "archive/picture_header.h"
#include "archive/pixel_stream_decoder.h"

namespace egaview::testing {

namespace plain_stream_end_detail {

struct PastEnd {};

// The bytes, and a throw at the first byte past them.
class EndingSource {
 public:
  explicit EndingSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t next_byte() {
    if (position_ >= bytes_.size()) throw PastEnd{};
    return bytes_[position_++];
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

struct NoPixels {
  void plot_pixel(int, int, int) {}
};

}  // namespace plain_stream_end_detail

// The length in bytes of the picture's stream at the start of bytes, or
// nullopt when decoding it needs a byte past their end.
inline std::optional<std::int64_t> plain_stream_length_bytes(const PictureHeader& header,
                                                             std::span<const std::uint8_t> bytes) {
  plain_stream_end_detail::EndingSource stream(bytes);
  plain_stream_end_detail::NoPixels nowhere;
  try {
    return decode_pixel_stream(header, stream, nowhere, DecodeExtent::whole_picture);
  } catch (const plain_stream_end_detail::PastEnd&) {
    return std::nullopt;
  }
}

}  // namespace egaview::testing
