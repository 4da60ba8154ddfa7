#include "platform/screens/wayland/buffer_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace egaview {
namespace {

TEST(WaylandBufferSizeTest, TheBoundsAreTheHighestScaleAndTheLargestSides) {
  struct Case {
    std::vector<OutputFacts> outputs;
    int scale;
    int width_px;
    int height_px;
  };
  for (const Case& c : {
           Case{{{1, 1920, 1200}}, 1, 1920, 1200},
           Case{{{1, 1920, 1200}, {2, 2560, 1440}}, 2, 2560, 1440},
           // A portrait output beside a landscape one: each side's largest.
           Case{{{1, 1920, 1080}, {1, 1200, 1920}}, 1, 1920, 1920},
           // No output of known size: a fixed bound.
           Case{{}, 1, fallback_bound_px, fallback_bound_px},
           Case{{{3, 0, 0}}, 3, fallback_bound_px, fallback_bound_px},
       }) {
    const DrawingBounds bounds = drawing_bounds(c.outputs);
    EXPECT_EQ(bounds.scale, c.scale);
    EXPECT_EQ(bounds.width_px, c.width_px);
    EXPECT_EQ(bounds.height_px, c.height_px);
  }
}

// A window's size, the bounds and the scale, and the buffer they give.
struct SizeCase {
  int width_units;
  int height_units;
  DrawingBounds bounds;
  std::uint32_t scale_120ths;
  BufferSize expected;
};

void expect_sizes(std::initializer_list<SizeCase> cases, BufferMapping mapping) {
  for (const SizeCase& c : cases) {
    const BufferSize size = buffer_size(c.width_units, c.height_units, c.bounds, c.scale_120ths, mapping);
    EXPECT_EQ(size.width_units, c.expected.width_units) << c.width_units << " x " << c.height_units;
    EXPECT_EQ(size.height_units, c.expected.height_units) << c.width_units << " x " << c.height_units;
    EXPECT_EQ(size.width_px, c.expected.width_px) << c.width_units << " x " << c.height_units;
    EXPECT_EQ(size.height_px, c.expected.height_px) << c.width_units << " x " << c.height_units;
  }
}

TEST(WaylandBufferSizeTest, TheBufferIsTheWindowAtTheScaleButNeverLargerThanTheBounds) {
  expect_sizes(
      {
          SizeCase{640, 480, {1, 1920, 1200}, 0, {640, 480, 640, 480}},
          SizeCase{640, 480, {2, 3840, 2400}, 0, {640, 480, 1280, 960}},
          SizeCase{1920, 1200, {1, 1920, 1200}, 0, {1920, 1200, 1920, 1200}},
          // Sizes no output shows: drawn at the bounds, each side on its own.
          SizeCase{32767, 32767, {1, 1920, 1200}, 0, {1920, 1200, 1920, 1200}},
          SizeCase{65535, 65535, {2, 3840, 2160}, 0, {1920, 1080, 3840, 2160}},
          SizeCase{100000, 300, {1, 1920, 1200}, 0, {1920, 300, 1920, 300}},
          // A bound that is no multiple of the scale: whole units within it.
          SizeCase{5000, 5000, {2, 1921, 1201}, 0, {960, 600, 1920, 1200}},
          // 1.5 in 120ths, rounded half away from zero.
          SizeCase{640, 480, {1, 1920, 1200}, 180, {640, 480, 960, 720}},
          SizeCase{333, 251, {1, 1920, 1200}, 180, {333, 251, 500, 377}},
          SizeCase{32767, 32767, {1, 1920, 1200}, 180, {1280, 800, 1920, 1200}},
          // Nonsense sizes still give a buffer of at least one pixel.
          SizeCase{0, -5, {1, 1920, 1200}, 0, {1, 1, 1, 1}},
      },
      BufferMapping::buffer_scale);
}

// With a viewport the units are bounded by the outputs' pixels alone, as a
// compositor that scales an output by 1.5 and tells the window 2 gives it
// 1,280 x 800 units for 1,920 x 1,200 pixels; a buffer beyond the bounds is
// shrunk to them, both sides by the same share.
TEST(WaylandBufferSizeTest, WithAViewportTheBufferIsShrunkToTheBoundsAndTheUnitsStay) {
  expect_sizes(
      {
          // Fullscreen at 1.5 told as 2: the output's own pixels.
          SizeCase{1280, 800, {2, 1920, 1200}, 0, {1280, 800, 1920, 1200}},
          // Within the bounds: at the whole scale, as without a viewport.
          SizeCase{640, 480, {2, 1920, 1200}, 0, {640, 480, 1280, 960}},
          SizeCase{1920, 1200, {1, 1920, 1200}, 0, {1920, 1200, 1920, 1200}},
          // Sizes no output shows: the units at the pixels' bound, the
          // buffer at the bounds.
          SizeCase{32767, 32767, {2, 1920, 1200}, 0, {1920, 1200, 1920, 1200}},
          SizeCase{100000, 300, {2, 1920, 1200}, 0, {1920, 300, 1920, 300}},
          SizeCase{300, 100000, {2, 1920, 1200}, 0, {300, 1200, 300, 1200}},
          // A fractional scale is the compositor's own: as without a viewport.
          SizeCase{32767, 32767, {1, 1920, 1200}, 180, {1280, 800, 1920, 1200}},
          SizeCase{0, -5, {2, 1920, 1200}, 0, {1, 1, 2, 2}},
      },
      BufferMapping::viewport);
}

}  // namespace
}  // namespace egaview
