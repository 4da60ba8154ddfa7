#include "tools/egaarc/images/error_diffusion.h"

#include <algorithm>

#include "platform/services/framebuffer.h"
#include "tools/egaarc/images/ega_colours.h"

namespace egaview::egaarc {

namespace {

// Floyd and Steinberg's weights, in sixteenths: ahead in the row, then
// behind, below and ahead in the row below.
constexpr int weight_ahead = 7;
constexpr int weight_below_behind = 3;
constexpr int weight_below = 5;
constexpr int weight_below_ahead = 1;
constexpr int weight_total = 16;

int channel_of(Rgb rgb, int channel) { return static_cast<int>((rgb >> (16 - 8 * channel)) & 0xFF); }

}  // namespace

ErrorDiffusion::ErrorDiffusion(std::size_t width_px)
    : width_px_(width_px), this_row_(width_px + 2), next_row_(width_px + 2) {}

void ErrorDiffusion::next_row(std::span<const std::uint8_t> rgb_row, std::span<std::uint8_t> codes) {
  const std::ptrdiff_t step = right_to_left_ ? -1 : 1;
  for (std::size_t done = 0; done < width_px_; ++done) {
    const std::size_t x = right_to_left_ ? width_px_ - 1 - done : done;
    const std::size_t slot = x + 1;  // past the left margin
    std::array<int, 3> wanted{};
    Rgb wanted_rgb = 0;
    for (int channel = 0; channel < 3; ++channel) {
      // Rounded to the nearest step, and kept within the colour range so that
      // errors cannot build up beyond what any colour can pay back.
      const int error = this_row_[slot][static_cast<std::size_t>(channel)];
      const int rounded = (error + (error >= 0 ? weight_total / 2 : -weight_total / 2)) / weight_total;
      wanted[static_cast<std::size_t>(channel)] =
          std::clamp(int{rgb_row[3 * x + static_cast<std::size_t>(channel)]} + rounded, 0, 255);
      wanted_rgb = (wanted_rgb << 8) | static_cast<Rgb>(wanted[static_cast<std::size_t>(channel)]);
    }
    const std::uint8_t code = nearest_ega_code(wanted_rgb);
    codes[x] = code;
    for (int channel = 0; channel < 3; ++channel) {
      const auto c = static_cast<std::size_t>(channel);
      const int error = wanted[c] - channel_of(ega_palette_rgb[code], channel);
      this_row_[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(slot) + step)][c] +=
          error * weight_ahead;
      next_row_[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(slot) - step)][c] +=
          error * weight_below_behind;
      next_row_[slot][c] += error * weight_below;
      next_row_[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(slot) + step)][c] +=
          error * weight_below_ahead;
    }
  }
  std::swap(this_row_, next_row_);
  std::fill(next_row_.begin(), next_row_.end(), std::array<int, 3>{});
  right_to_left_ = !right_to_left_;
}

}  // namespace egaview::egaarc
