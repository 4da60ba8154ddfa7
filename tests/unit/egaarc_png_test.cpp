// PNG images in the EGA colours: written 4-bit indexed with the EGA palette
// (read back here by libpng directly), and read from any PNG type.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/screen_geometry.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/atomic_file.h"
#include "tools/egaarc/command_failure.h"
#include "tools/egaarc/ega_colours.h"
#include "tools/egaarc/ega_png_reader.h"
#include "tools/egaarc/ega_png_writer.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::PngImage;
using testing::PngLayout;
using testing::read_png;
using testing::TempDir;

std::vector<std::uint32_t> ega_palette() { return {ega_palette_rgb.begin(), ega_palette_rgb.end()}; }

void write_ega_png(const std::filesystem::path& path, int width, const std::vector<Bytes>& rows,
                   PixelShape shape) {
  AtomicFile file(path);
  EgaPngWriter writer(file.stream(), path, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(rows.size()), shape);
  for (const Bytes& row : rows) writer.write_row(row);
  writer.finish();
  file.commit(Replacement::allowed, Durability::left_to_system);
}

TEST(EgaPngWriter, WritesFourBitIndexedImagesInTheEgaPalette) {
  TempDir dir;
  const std::vector<Bytes> rows = {
      {0, 1, 2, 3, 4, 5, 6}, {15, 14, 13, 12, 11, 10, 9}, {8, 8, 7, 7, 0, 0, 15}};
  write_ega_png(dir.path() / "a.png", 7, rows, PixelShape::ega);
  const PngImage image = read_png(dir.path() / "a.png");
  EXPECT_EQ(image.width, 7U);
  EXPECT_EQ(image.height, 3U);
  EXPECT_EQ(image.bit_depth, 4);
  EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(image.palette_rgb, ega_palette());
  Bytes all;
  for (const Bytes& row : rows) all.insert(all.end(), row.begin(), row.end());
  EXPECT_EQ(image.indices, all);
}

TEST(EgaPngWriter, RecordsThePixelShape) {
  TempDir dir;
  write_ega_png(dir.path() / "ega.png", 1, {{3}}, PixelShape::ega);
  write_ega_png(dir.path() / "square.png", 1, {{3}}, PixelShape::square);
  // Six pixels per unit across and five down: 1.2 times as tall as wide.
  const std::pair<png_uint_32, png_uint_32> ega_shape{6, 5};
  EXPECT_EQ(read_png(dir.path() / "ega.png").pixels_per_unit, ega_shape);
  EXPECT_FALSE(read_png(dir.path() / "square.png").pixels_per_unit.has_value());
}

TEST(EgaPngWriter, RowOfTheWrongWidthIsRefused) {
  TempDir dir;
  AtomicFile file(dir.path() / "a.png");
  EgaPngWriter writer(file.stream(), file.target(), 3, 1, PixelShape::ega);
  EXPECT_THROW(writer.write_row(Bytes{1, 2}), CommandFailure);
}

TEST(EgaColours, ExactAndNearestCodes) {
  for (std::size_t code = 0; code < 16; ++code) {
    EXPECT_EQ(exact_ega_code(ega_palette_rgb[code]), code);
    EXPECT_EQ(nearest_ega_code(ega_palette_rgb[code]), code);
  }
  EXPECT_EQ(exact_ega_code(0x010101), std::nullopt);
  EXPECT_EQ(nearest_ega_code(0x010101), 0);
  EXPECT_EQ(nearest_ega_code(0xFF0000), 4);  // AA0000 is nearer than FF5555
  EXPECT_EQ(nearest_ega_code(0x808080), 7);  // AAAAAA is nearer than 555555
  EXPECT_EQ(nearest_ega_code(0xAA5501), 6);  // brown
}

// Two rows of the codes 0 to 7 and 8 to 15.
const Bytes two_rows_of_codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

Bytes codes_of(const std::filesystem::path& path, ColourMatching matching = ColourMatching::exact) {
  return read_ega_png(path, matching).codes();
}

TEST(EgaPngReader, ReadsEveryTypeOfImageAsColourCodes) {
  TempDir dir;
  std::vector<png_byte> rgb;
  std::vector<png_byte> rgba16;
  for (const std::uint8_t code : two_rows_of_codes) {
    const std::uint32_t colour = ega_palette_rgb[code];
    for (const int shift : {16, 8, 0}) {
      rgb.push_back(static_cast<png_byte>((colour >> shift) & 0xFF));
      rgba16.insert(rgba16.end(), 2, static_cast<png_byte>((colour >> shift) & 0xFF));
    }
    rgba16.insert(rgba16.end(), {0x12, 0x34});  // any transparency
  }
  // An 8-bit palette in reverse order: index 15 - code.
  std::vector<png_color> reversed;
  for (int code = 15; code >= 0; --code) {
    const std::uint32_t colour = ega_palette_rgb[static_cast<std::size_t>(code)];
    reversed.push_back(png_color{static_cast<png_byte>(colour >> 16),
                                 static_cast<png_byte>((colour >> 8) & 0xFF),
                                 static_cast<png_byte>(colour & 0xFF)});
  }
  std::vector<png_byte> reversed_indices;
  for (const std::uint8_t code : two_rows_of_codes)
    reversed_indices.push_back(static_cast<png_byte>(15 - code));

  const struct {
    std::string name;
    PngLayout layout;
    std::vector<png_byte> bytes;
  } cases[] = {
      {"rgb", {8, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {}}, rgb},
      {"rgb interlaced", {8, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, {}}, rgb},
      {"rgba 16-bit", {8, 2, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, {}}, rgba16},
      {"indexed, palette reversed",
       {8, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, reversed},
       reversed_indices},
  };
  for (const auto& c : cases) {
    const auto path = dir.path() / (c.name + ".png");
    testing::write_png(path, c.layout, c.bytes);
    EXPECT_EQ(codes_of(path), two_rows_of_codes) << c.name;
  }
}

TEST(EgaPngReader, GreyLevelsOfTheEgaPaletteAreItsGreys) {
  TempDir dir;
  // Two-bit grey 0, 1, 2, 3 is 00, 55, AA, FF: black, dark grey, light grey, white.
  testing::write_png(dir.path() / "grey.png", {4, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}}, {0x1B});
  EXPECT_EQ(codes_of(dir.path() / "grey.png"), (Bytes{0, 8, 7, 15}));
}

TEST(EgaPngReader, OtherColoursNameTheFirstPixelUnlessMappedToTheNearest) {
  TempDir dir;
  const auto path = dir.path() / "other.png";
  testing::write_rgb_png(path, 3, 2, {0x000000, 0xFFFFFF, 0xAA0000, 0x0000AA, 0x0000AB, 0x123456});
  try {
    codes_of(path);
    ADD_FAILURE() << "accepted";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.code(), ExitCode::problems_found);
    EXPECT_EQ(failure.what(),
              path.string() +
                  ": pixel (1, 1) has the colour #0000AB, which is none of the 16 EGA colours "
                  "(--nearest maps it to the nearest one)");
  }
  EXPECT_EQ(codes_of(path, ColourMatching::nearest), (Bytes{0, 15, 4, 1, 1, 8}));
}

TEST(EgaPngReader, FilesThatAreNoPicturesOfTheFormat) {
  TempDir dir;
  testing::write_rgb_png(dir.path() / "wide.png", 32768, 1, std::vector<std::uint32_t>(32768, 0));
  testing::write_rgb_png(dir.path() / "widest.png", 32767, 1, std::vector<std::uint32_t>(32767, 0));
  Bytes cut = testing::read_file(dir.path() / "widest.png");
  cut.resize(cut.size() - 30);
  const struct {
    std::string name;
    std::filesystem::path path;
    ExitCode code;
    std::string message;
  } cases[] = {
      {"missing", dir.path() / "missing.png", ExitCode::usage_or_io_error,
       "cannot open: No such file or directory"},
      {"not a PNG", dir.write_file("text.png", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}),
       ExitCode::problems_found, "not a PNG image"},
      {"too wide", dir.path() / "wide.png", ExitCode::problems_found,
       "32768 x 1 pixels; a picture is at most 32767 pixels wide and high"},
      {"cut short", dir.write_file("cut.png", cut), ExitCode::problems_found, "cannot read the PNG image: "},
  };
  for (const auto& c : cases) {
    try {
      codes_of(c.path);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const CommandFailure& failure) {
      EXPECT_EQ(failure.code(), c.code) << c.name;
      EXPECT_TRUE(std::string(failure.what()).starts_with(c.path.string() + ": " + c.message))
          << failure.what();
    }
  }
  EXPECT_EQ(read_ega_png(dir.path() / "widest.png", ColourMatching::exact).width(), 32767);
}

}  // namespace
}  // namespace egaview::egaarc
