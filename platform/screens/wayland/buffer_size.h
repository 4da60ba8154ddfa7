// What the window's buffers measure, from the window's size, the scale and
// the outputs it is on. Pure: no compositor is needed to check it.
#pragma once

#include <cstdint>
#include <vector>

namespace egaview {

// One output as its events describe it: its scale, and its current mode's
// size in device pixels as the output shows it (turned by its transform).
struct OutputFacts {
  int scale = 1;
  int width_px = 0;
  int height_px = 0;
};

// What the window is drawn for: the highest scale and the largest width and
// height of the outputs given; with none of known size, a bound of
// fallback_bound_px a side, large for any screen of today.
struct DrawingBounds {
  int scale = 1;
  int width_px = 0;
  int height_px = 0;
};

inline constexpr int fallback_bound_px = 4096;

DrawingBounds drawing_bounds(const std::vector<OutputFacts>& outputs);

// wp_fractional_scale_v1 gives the scale in 120ths; 0 stands for none.
inline constexpr std::uint32_t fractional_scale_denominator = 120;

// The window as drawn: its size in surface units and its buffer's in
// pixels. Where the window is larger than the bounds, it is drawn at the
// bounds (each side on its own), so that no buffer is larger than an output
// whatever size the window is given.
struct BufferSize {
  int width_units = 0;
  int height_units = 0;
  int width_px = 0;
  int height_px = 0;
  bool operator==(const BufferSize&) const = default;
};

// How the compositor maps a buffer onto the window: by the whole buffer
// scale alone, or by a viewport (wp_viewporter) to any size in units.
enum class BufferMapping { buffer_scale, viewport };

// At the bounds' whole scale, or at scale_120ths when it is not 0 (the
// pixels rounded half away from zero, as the fractional scale protocol
// asks). A compositor that scales an output by a fraction may tell the
// window that fraction rounded up as the whole scale, and then gives the
// output more units than its pixels divided by it (at 1.5, told 2: 1,280
// units for 1,920 pixels). With a viewport the units are therefore bounded
// by the pixels alone and a buffer beyond the bounds is shrunk to them,
// both sides by the same share; without one the units are bounded by the
// pixels divided by the scale.
BufferSize buffer_size(int width_units, int height_units, const DrawingBounds& bounds,
                       std::uint32_t scale_120ths, BufferMapping mapping);

}  // namespace egaview
