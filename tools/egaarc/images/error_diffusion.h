// Floyd-Steinberg error diffusion to the 16 EGA colours, for pictures whose
// colours are not EGA colours: each pixel becomes the nearest EGA colour to
// its own colour plus the errors its neighbours passed on, and passes its
// own error on to the pixels not yet done. Rows are done in serpentine order
// (left to right, then right to left), which keeps the errors from drifting
// in one direction.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace egaview::egaarc {

class ErrorDiffusion {
 public:
  explicit ErrorDiffusion(std::size_t width_px);

  // The next row, three bytes (red, green, blue) per pixel, as colour codes.
  void next_row(std::span<const std::uint8_t> rgb_row, std::span<std::uint8_t> codes);

 private:
  // Errors in sixteenths of a colour step, per channel, for one row; one
  // pixel of margin at each end takes what falls off the edges.
  using RowErrors = std::vector<std::array<int, 3>>;

  std::size_t width_px_;
  bool right_to_left_ = false;
  RowErrors this_row_;
  RowErrors next_row_;
};

}  // namespace egaview::egaarc
