// The fast decoder's line of pixels cut into the rows of a picture, for
// sinks that keep rows: the screen of a picture that is not 320 pixels wide,
// a picture's rows as they are written out, a thumbnail.
//
// RowSink:
//   void codes(int x, int y, const std::uint8_t* codes, int count): count
//   pixels from (x, y) on, all in row y.
//   void fill(int x, int y, int count, std::uint8_t colour): the same in one
//   colour.
//   void fill_rows(int first_row, int end_row, std::uint8_t colour): every
//   pixel of rows first_row to end_row - 1.
// Calls come in pixel order.
#pragma once

#include <algorithm>
#include <cstdint>

namespace egaview {

template <typename RowSink>
class RowSpans {
 public:
  RowSpans(RowSink& rows, int width) : rows_(rows), width_(width) {}

  void codes(std::int64_t, const std::uint8_t* codes, int count) {
    while (count > 0) {
      const int in_row = std::min(count, width_ - x_);
      rows_.codes(x_, y_, codes, in_row);
      codes += in_row;
      count -= in_row;
      advance(in_row);
    }
  }

  void run(std::int64_t, std::int64_t count, std::uint8_t colour) {
    if (count == 0) return;
    if (x_ > 0 || count < width_) {
      const int in_row = static_cast<int>(std::min<std::int64_t>(count, width_ - x_));
      rows_.fill(x_, y_, in_row, colour);
      count -= in_row;
      advance(in_row);
    }
    const std::int64_t whole_rows = count / width_;
    if (whole_rows > 0) {
      rows_.fill_rows(y_, static_cast<int>(y_ + whole_rows), colour);
      y_ += static_cast<int>(whole_rows);
      count -= whole_rows * width_;
    }
    if (count > 0) {
      rows_.fill(0, y_, static_cast<int>(count), colour);
      x_ = static_cast<int>(count);
    }
  }

 private:
  void advance(int pixels) {
    x_ += pixels;
    if (x_ == width_) {
      x_ = 0;
      ++y_;
    }
  }

  RowSink& rows_;
  const int width_;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace egaview
