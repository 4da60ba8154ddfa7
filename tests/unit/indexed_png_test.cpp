// The icons' PNG writer, read back by libpng: every pixel and the palette,
// for images that take each way of coding (colours that change at every
// pixel, runs longer than a match, rows that repeat the row above), and the
// size of the icons it makes.
#include "tools/indexed_png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/services/framebuffer.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::read_png;
using testing::TempDir;

struct Image {
  std::string what;
  int width_px;
  int height_px;
  std::vector<std::uint8_t> codes;
};

std::vector<Image> images() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> colour(0, 15);
  std::vector<Image> cases;
  cases.push_back({"one pixel", 1, 1, {9}});
  Image noise{"a new colour at every pixel", 300, 7, {}};
  for (int i = 0; i < 300 * 7; ++i) noise.codes.push_back(static_cast<std::uint8_t>(colour(random)));
  cases.push_back(noise);
  Image runs{"runs longer than a match", 1000, 3, {}};
  for (int i = 0; i < 1000 * 3; ++i) runs.codes.push_back(static_cast<std::uint8_t>(i / 700 % 16));
  cases.push_back(runs);
  Image stripes{"rows that repeat the row above", 256, 256, {}};
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) stripes.codes.push_back(static_cast<std::uint8_t>((x / 3 + y / 40) % 16));
  }
  cases.push_back(stripes);
  return cases;
}

TEST(IndexedPng, LibpngReadsEveryPixelAndTheEgaPalette) {
  const TempDir dir;
  for (const Image& image : images()) {
    const std::vector<std::uint8_t> png = indexed_png(image.width_px, image.height_px, image.codes);
    const testing::PngImage read = read_png(dir.write_file("image.png", png));
    EXPECT_EQ(read.width, static_cast<png_uint_32>(image.width_px)) << image.what;
    EXPECT_EQ(read.height, static_cast<png_uint_32>(image.height_px)) << image.what;
    EXPECT_EQ(read.bit_depth, 8) << image.what;
    EXPECT_EQ(read.colour_type, PNG_COLOR_TYPE_PALETTE) << image.what;
    EXPECT_EQ(read.palette_rgb, std::vector<std::uint32_t>(ega_palette_rgb.begin(), ega_palette_rgb.end()))
        << image.what;
    EXPECT_EQ(read.indices, image.codes) << image.what;
  }
}

TEST(IndexedPng, ADrawnImageTakesUnderTwoKilobytes) {
  // 16 x 16 cells of 16 pixels, as the 256-pixel icon is.
  std::vector<std::uint8_t> codes;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) codes.push_back(static_cast<std::uint8_t>((x / 16 * 7 + y / 16 * 3) % 16));
  }
  EXPECT_LT(indexed_png(256, 256, codes).size(), 2000u);
}

}  // namespace
}  // namespace egaview
