// The run-length decoder of the pixel stream, on both extents, against a table
// of streams and the pixels they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"

namespace egaview {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t untouched = 0xFF;

// The screen as a sink that tells drawn pixels from pixels never drawn.
struct ScreenCanvas {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(screen_width_px * screen_height_px, untouched);

  void plot_pixel(int x, int y, int colour) {
    if (x >= 0 && x < screen_width_px && y >= 0 && y < screen_height_px) {
      pixels[static_cast<std::size_t>(y * screen_width_px + x)] = static_cast<std::uint8_t>(colour);
    }
  }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * screen_width_px + x)]; }
};

char hex_digit(int code) { return "0123456789ABCDEF"[code]; }

// Rows 0 to the last one drawn in, each up to its last drawn pixel: a hex
// digit per drawn pixel, "." for one never drawn.
std::vector<std::string> drawn_rows(const ScreenCanvas& canvas) {
  std::vector<std::string> rows;
  for (int y = 0; y < screen_height_px; ++y) {
    std::string row;
    for (int x = 0; x < screen_width_px; ++x)
      row += canvas.at(x, y) == untouched ? '.' : hex_digit(canvas.at(x, y));
    row.erase(row.find_last_not_of('.') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

PictureHeader header_of(int width, int height) {
  return PictureHeader{drawn_picture_kind, static_cast<std::int16_t>(width),
                       static_cast<std::int16_t>(height), 0};
}

struct DecodeCase {
  std::string name;
  int width;
  int height;
  Bytes stream;
  std::vector<std::string> screen_rows;  // what the screen shows
  std::int64_t bytes_read;
};

std::string repeated(char digit, std::size_t count) { return std::string(count, digit); }

const std::vector<DecodeCase> decode_cases = {
    {"EightByTwoPictureWithEveryKindOfItem",
     8,
     2,
     {0x44, 0x04, 0x99, 0x00, 0x12, 0x20, 0x3F, 0xE0},
     {"44444499", "122222FE"},
     8},
    {"ThirdEqualCodeAfterARunStartsNoRun", 4, 1, {0x77, 0x00, 0x73}, {"7773"}, 3},
    {"FourthEqualCodeStartsANewRun", 5, 1, {0x77, 0x00, 0x77, 0x01}, {"77777"}, 4},
    {"RunCountOfZeroIsTwoPixels", 3, 1, {0x55, 0x00, 0x60}, {"556"}, 3},
    {"ChunksFF00Are255", 257, 1, {0x55, 0xFF, 0x00}, {repeated('5', 257)}, 3},
    {"ChunksFFFF00Are510", 256, 2, {0x55, 0xFF, 0xFF, 0x00}, {repeated('5', 256), repeated('5', 256)}, 4},
    {"ChunkFEIs254", 256, 1, {0x55, 0xFE}, {repeated('5', 256)}, 2},
    // Code 3 from a high nibble: each chunk takes a low and the next high nibble.
    {"CountAfterAHighNibble", 262, 1, {0x13, 0x3F, 0xF0, 0x32}, {"1" + repeated('3', 260) + "2"}, 4},
    {"RunCrossesARowEnd", 4, 2, {0x66, 0x04, 0x12}, {"6666", "6612"}, 3},
    {"EqualCodesAcrossARowEndStartARun", 3, 2, {0x12, 0x33, 0x01, 0x40}, {"123", "334"}, 4},
    {"RunPastTheLastRowIsDrawnBelow", 4, 2, {0x12, 0x34, 0x56, 0x77, 0x05}, {"1234", "5677", "7777", "7"}, 5},
    {"RunCountIsReadAfterTheLastPixel", 2, 1, {0x55, 0x00, 0x99}, {"55"}, 2},
    {"LowNibbleLeftUnusedEndsTheStream", 3, 1, {0x12, 0x3F, 0xFF}, {"123"}, 2},
    {"StreamEndingEarlyGoesOnAsColourZero", 4, 2, {0x12}, {"1200", "0000"}, 7},
    {"HeightZeroDrawsAndReadsNothing", 8, 0, {0x44, 0x04}, {}, 0},
    {"NegativeHeightDrawsAndReadsNothing", 8, -1, {0x44, 0x04}, {}, 0},
    {"WidthZeroDrawsAndReadsNothing", 0, 2, {0x44, 0x04}, {}, 0},
    {"NegativeWidthDrawsAndReadsNothing", -8, 2, {0x44, 0x04}, {}, 0},
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DrawsTheScreenPixelByPixel) {
  const DecodeCase& c = GetParam();
  MemoryByteSource source(c.stream);
  ScreenCanvas screen;
  const std::int64_t bytes_read =
      decode_pixel_stream(header_of(c.width, c.height), source, screen, DecodeExtent::visible_screen);
  EXPECT_EQ(drawn_rows(screen), c.screen_rows);
  EXPECT_EQ(bytes_read, c.bytes_read);
}

// At its own size a picture holds the rows of what the screen shows that lie
// within its height, and the run counts are read the same.
TEST_P(DecodeTable, DecodesTheWholePictureAtItsOwnSize) {
  const DecodeCase& c = GetParam();
  MemoryByteSource source(c.stream);
  ScreenCanvas canvas;
  const std::int64_t bytes_read =
      decode_pixel_stream(header_of(c.width, c.height), source, canvas, DecodeExtent::whole_picture);
  const auto rows_within =
      static_cast<std::ptrdiff_t>(std::min<std::size_t>(c.screen_rows.size(), std::max(c.height, 0)));
  EXPECT_EQ(drawn_rows(canvas),
            std::vector<std::string>(c.screen_rows.begin(), c.screen_rows.begin() + rows_within));
  EXPECT_EQ(bytes_read, c.bytes_read);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeTable, ::testing::ValuesIn(decode_cases),
                         [](const auto& info) { return info.param.name; });

// Packs nibbles into bytes, the high nibble first.
Bytes pack_nibbles(const std::vector<int>& nibbles) {
  Bytes bytes((nibbles.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < nibbles.size(); ++i) {
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | (i % 2 == 0 ? nibbles[i] << 4 : nibbles[i]));
  }
  return bytes;
}

// Pixel (x, y) has colour (x + y) mod 16: with a width of 401 no two pixels
// in a row are equal, across row ends too, so every code is a single pixel.
constexpr int diagonal_width = 401;
constexpr int diagonal_height = 250;

Bytes diagonal_stream() {
  std::vector<int> nibbles;
  for (int y = 0; y < diagonal_height; ++y) {
    for (int x = 0; x < diagonal_width; ++x) nibbles.push_back((x + y) % 16);
  }
  return pack_nibbles(nibbles);
}

TEST(PixelDecoder, PictureLargerThanTheScreenIsCutAtTheRightAndBottom) {
  const Bytes stream = diagonal_stream();
  MemoryByteSource source(stream);
  ScreenCanvas screen;
  const std::int64_t bytes_read = decode_pixel_stream(header_of(diagonal_width, diagonal_height), source,
                                                      screen, DecodeExtent::visible_screen);
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) ASSERT_EQ(screen.at(x, y), (x + y) % 16) << x << "," << y;
  }
  // Decoding stops with the last row on the screen: 200 rows of 401 nibbles.
  EXPECT_EQ(bytes_read, diagonal_width * screen_height_px / 2);
}

TEST(PixelDecoder, WholePictureLargerThanTheScreenKeepsEveryPixel) {
  const Bytes stream = diagonal_stream();
  MemoryByteSource source(stream);
  Picture picture(diagonal_width, diagonal_height);
  const std::int64_t bytes_read = decode_pixel_stream(header_of(diagonal_width, diagonal_height), source,
                                                      picture, DecodeExtent::whole_picture);
  for (int y = 0; y < diagonal_height; ++y) {
    for (int x = 0; x < diagonal_width; ++x) ASSERT_EQ(picture.pixel(x, y), (x + y) % 16) << x << "," << y;
  }
  EXPECT_EQ(bytes_read, static_cast<std::int64_t>(stream.size()));
}

TEST(PixelDecoder, RunOnAWidePictureDrawsOnlyItsColumnsOnTheScreen) {
  // Two codes 3 and a count of 2998 = 11 x 255 + 193: three rows of 1000.
  Bytes stream{0x33};
  stream.insert(stream.end(), 11, 0xFF);
  stream.push_back(193);
  MemoryByteSource source(stream);
  ScreenCanvas screen;
  EXPECT_EQ(decode_pixel_stream(header_of(1000, 3), source, screen, DecodeExtent::visible_screen), 13);
  const std::string full_row = repeated('3', screen_width_px);
  EXPECT_EQ(drawn_rows(screen), (std::vector<std::string>{full_row, full_row, full_row}));
}

// A byte source of 0xFF for far longer than any screen needs; only then
// zeros, so that a decoder that does not stop early fails instead of hanging.
struct EndlessFF {
  std::int64_t bytes_given = 0;
  std::uint8_t next_byte() { return ++bytes_given <= 10'000'000 ? 0xFF : 0x00; }
};

TEST(PixelDecoder, EndlessRunOnTheLargestPictureEndsOnceTheScreenIsFull) {
  EndlessFF source;
  ScreenCanvas screen;
  decode_pixel_stream(header_of(32767, 32767), source, screen, DecodeExtent::visible_screen);
  for (const std::uint8_t pixel : screen.pixels) ASSERT_EQ(pixel, 15);
  // The count stops growing once it covers the 200 rows of 32,767 pixels.
  EXPECT_LE(source.bytes_given, 1 + 200 * 32767 / 255 + 1);
}

TEST(PixelDecoder, TallPictureStopsBelowTheScreenButIsReadWholeAtItsOwnSize) {
  // One column of alternating codes 1 and 2.
  const int height = 30000;
  std::vector<int> nibbles;
  for (int y = 0; y < height; ++y) nibbles.push_back(1 + y % 2);
  const Bytes stream = pack_nibbles(nibbles);

  MemoryByteSource screen_source(stream);
  ScreenCanvas screen;
  EXPECT_EQ(decode_pixel_stream(header_of(1, height), screen_source, screen, DecodeExtent::visible_screen),
            100);
  EXPECT_EQ(screen.at(0, 199), 2);

  MemoryByteSource picture_source(stream);
  Picture picture(1, static_cast<std::int16_t>(height));
  EXPECT_EQ(decode_pixel_stream(header_of(1, height), picture_source, picture, DecodeExtent::whole_picture),
            height / 2);
  EXPECT_EQ(picture.pixel(0, height - 1), 2);
}

TEST(PixelDecoder, WholePictureReadsEveryChunkOfARunThatOverflowsIt) {
  // A run of 10,000 chunks of 255 and a closing 0 fills a 100 x 100 picture
  // many times over; the stream still ends after the closing chunk.
  Bytes stream{0x55};
  stream.insert(stream.end(), 10000, 0xFF);
  stream.push_back(0x00);
  stream.push_back(0x77);
  MemoryByteSource source(stream);
  Picture picture(100, 100);
  EXPECT_EQ(decode_pixel_stream(header_of(100, 100), source, picture, DecodeExtent::whole_picture), 10002);
  for (const std::uint8_t code : picture.codes()) ASSERT_EQ(code, 5);
}

}  // namespace
}  // namespace egaview
