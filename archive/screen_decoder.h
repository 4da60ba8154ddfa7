// The fast decoder drawing into the 8-bit 320 x 200 screen: what the visible
// screen extent of decode_pixel_stream draws, pixel for pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "archive/fast_pixel_decoder.h"
#include "archive/row_spans.h"

namespace egaview {

inline constexpr std::size_t screen_pixel_count = std::size_t{screen_width_px} * screen_height_px;

using ScreenPixels = std::span<std::uint8_t, screen_pixel_count>;

namespace fast_decoder_detail {

// The rows of a picture of any width on the screen: what lies right of or
// below the screen is left out.
class ScreenRows {
 public:
  ScreenRows(ScreenPixels screen, int width)
      : screen_(screen), visible_columns_(std::min(width, screen_width_px)) {}

  void codes(int x, int y, const std::uint8_t* codes, int count) {
    if (y < screen_height_px && x < visible_columns_)
      std::memcpy(at(x, y), codes, static_cast<std::size_t>(std::min(count, visible_columns_ - x)));
  }

  void fill(int x, int y, int count, std::uint8_t colour) {
    if (y < screen_height_px && x < visible_columns_)
      std::memset(at(x, y), colour, static_cast<std::size_t>(std::min(count, visible_columns_ - x)));
  }

  void fill_rows(int first_row, int end_row, std::uint8_t colour) {
    for (int y = first_row; y < std::min(end_row, screen_height_px); ++y)
      std::memset(at(0, y), colour, static_cast<std::size_t>(visible_columns_));
  }

 private:
  std::uint8_t* at(int x, int y) {
    return screen_.data() + static_cast<std::size_t>(y) * screen_width_px + x;
  }

  ScreenPixels screen_;
  int visible_columns_;
};

}  // namespace fast_decoder_detail

// Decodes the stream of a picture of this header from source onto screen
// (row-major, 320 pixels a row), which holds the cleared screen or the
// picture before: the same pixels and the same bytes read as
// decode_pixel_stream with DecodeExtent::visible_screen. Returns the bytes
// read.
template <typename BlockSource>
std::int64_t fast_decode_screen(const PictureHeader& header, BlockSource& source, ScreenPixels screen) {
  if (header.width == screen_width_px) {
    const std::int64_t decode_end =
        std::int64_t{screen_width_px} * std::min<int>(header.height, screen_height_px);
    LinearPixels pixels(screen.data(), decode_end);
    return fast_decode_linear(header, source, pixels, DecodeExtent::visible_screen);
  }
  fast_decoder_detail::ScreenRows rows(screen, header.width);
  RowSpans<fast_decoder_detail::ScreenRows> spans(rows, header.width);
  return fast_decode_linear(header, source, spans, DecodeExtent::visible_screen);
}

}  // namespace egaview
