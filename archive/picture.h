// A picture at its own size, held in memory: what the archive writer stores
// and what decoding a whole picture gives.
#pragma once

#include <cstdint>
#include <vector>

namespace egaview {

class Picture {
 public:
  // A picture of colour 0. Throws std::invalid_argument when the width or the
  // height is below 1.
  Picture(std::int16_t width, std::int16_t height);

  std::int16_t width() const { return width_; }
  std::int16_t height() const { return height_; }

  // The colour codes row by row from the top-left corner.
  const std::vector<std::uint8_t>& codes() const { return codes_; }

  std::uint8_t pixel(int x, int y) const { return codes_[index_of(x, y)]; }

  // Sets pixel (x, y) to colour & 15; points outside the picture are ignored,
  // so that drawing code and the decoder may reach past the edges.
  void plot_pixel(int x, int y, int colour) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_)
      codes_[index_of(x, y)] = static_cast<std::uint8_t>(colour & 15);
  }

  bool operator==(const Picture&) const = default;

 private:
  std::size_t index_of(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  std::int16_t width_;
  std::int16_t height_;
  std::vector<std::uint8_t> codes_;
};

}  // namespace egaview
