// egaarc pack --dither: pictures in other colours dithered to the 16 EGA
// colours by error diffusion, so that areas keep their colour on average.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "platform/services/framebuffer.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

constexpr int width = 128;
constexpr int height = 64;
constexpr int block = 8;

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// The one picture of an archive of one record: its header after the table's
// two entries, then its stream, decoded by the viewer's decoder.
Picture only_picture(const Bytes& archive) {
  constexpr std::size_t record = 7 + 2 * 3;
  const auto word = [&](std::size_t at) {
    return static_cast<std::int16_t>(archive.at(record + at) | (archive.at(record + at + 1) << 8));
  };
  const PictureHeader header{word(0), word(2), word(4), word(6)};
  EXPECT_EQ(header.kind, drawn_picture_kind);
  Picture picture(header.width, header.height);
  MemoryByteSource stream(std::span<const std::uint8_t>(archive).subspan(record + picture_header_size_bytes));
  decode_pixel_stream(header, stream, picture, DecodeExtent::whole_picture);
  return picture;
}

// The mean distance, in RGB, between the 8 x 8 block averages of the
// picture and of the source.
double block_average_error(const Picture& picture, const std::vector<std::uint32_t>& source) {
  double total = 0;
  int blocks = 0;
  for (int top = 0; top < height; top += block) {
    for (int left = 0; left < width; left += block) {
      double squares = 0;
      for (const int shift : {16, 8, 0}) {
        double difference = 0;
        for (int y = top; y < top + block; ++y) {
          for (int x = left; x < left + block; ++x) {
            difference += channel(ega_palette_rgb[picture.pixel(x, y)], shift) -
                          channel(source[static_cast<std::size_t>(y * width + x)], shift);
          }
        }
        difference /= block * block;
        squares += difference * difference;
      }
      total += std::sqrt(squares);
      ++blocks;
    }
  }
  return total / blocks;
}

class PackDither : public ::testing::Test {
 protected:
  std::string image_of(const std::string& name, const std::vector<std::uint32_t>& pixels) {
    const std::string path = (dir.path() / name).string();
    testing::write_rgb_png(path, width, height, pixels);
    return path;
  }

  Bytes pack(const std::string& out, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"pack", (dir.path() / out).string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolRun run = run_tool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return read_file(dir.path() / out);
  }

  TempDir dir;
};

TEST_F(PackDither, KeepsTheShadesOfAGradientBetterThanTheNearestColour) {
  // Red rises across, blue down, green against both: few of its colours are
  // EGA colours.
  std::vector<std::uint32_t> gradient;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto red = static_cast<std::uint32_t>(x * 255 / (width - 1));
      const auto blue = static_cast<std::uint32_t>(y * 255 / (height - 1));
      const auto green = static_cast<std::uint32_t>(200 - (x + y) * 150 / (width + height));
      gradient.push_back((red << 16) | (green << 8) | blue);
    }
  }
  const std::string input = image_of("gradient.png", gradient);
  const Picture nearest = only_picture(pack("nearest.arc", {input, "--nearest"}));
  const Bytes dithered_archive = pack("dithered.arc", {input, "--dither"});
  const Picture dithered = only_picture(dithered_archive);

  const double nearest_error = block_average_error(nearest, gradient);
  const double dithered_error = block_average_error(dithered, gradient);
  EXPECT_LT(dithered_error, nearest_error / 2) << dithered_error << " against " << nearest_error;

  // What was packed comes back: exported and packed again, exactly or
  // dithered once more, the EGA colours give the same archive.
  ASSERT_EQ(run_tool({"export", (dir.path() / "dithered.arc").string(), "-o", dir.path().string()}).status,
            0);
  const std::string exported = (dir.path() / "dithered-0001.png").string();
  EXPECT_EQ(testing::picture_of_png(testing::read_png(exported)), dithered);
  EXPECT_EQ(pack("again.arc", {exported}), dithered_archive);
  EXPECT_EQ(pack("dithered-again.arc", {exported, "--dither"}), dithered_archive);
}

TEST_F(PackDither, AFlatShadeBetweenTwoColoursMixesThem) {
  // 0x808080 lies between dark grey 0x555555 and light grey 0xAAAAAA.
  const std::string input = image_of("grey.png", std::vector<std::uint32_t>(width * height, 0x808080));
  const Picture picture = only_picture(pack("grey.arc", {input, "--dither"}));
  std::vector<int> counts(16);
  double sum = 0;
  for (const std::uint8_t code : picture.codes()) {
    ++counts[code];
    sum += channel(ega_palette_rgb[code], 8);
  }
  EXPECT_NEAR(sum / (width * height), 128.0, 1.5);
  EXPECT_EQ(counts[8] + counts[7], width * height) << "only the two greys";
  EXPECT_GT(counts[8], width * height / 3);
  EXPECT_GT(counts[7], width * height / 3);
}

TEST_F(PackDither, IsOneWayOfMatchingColours) {
  const std::string input = image_of("grey.png", std::vector<std::uint32_t>(width * height, 0x808080));
  const ToolRun run = run_tool({"pack", (dir.path() / "out.arc").string(), input, "--dither", "--nearest"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "egaarc: pack: give --nearest or --dither, not both\n");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"grey.png"});
  // Without either, a colour outside the palette is still refused.
  EXPECT_EQ(run_tool({"pack", (dir.path() / "out.arc").string(), input}).status, 1);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"grey.png"});
}

}  // namespace
}  // namespace egaview::egaarc
