// The run-length encoder: its streams decode back to exactly the pixels given,
// and no stream that does so is shorter.
#include "archive/run_length_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::Bytes;

Bytes codes_of(const std::string& hex_digits) {
  Bytes codes;
  for (const char digit : hex_digits)
    codes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(1, digit), nullptr, 16)));
  return codes;
}

struct EncodeCase {
  std::string name;
  std::string codes;
  Bytes stream;
};

const std::vector<EncodeCase> encode_cases = {
    {"SinglePixelIsPaddedWithAZeroNibble", "5", {0x50}},
    {"DifferentCodesAreSinglePixels", "123", {0x12, 0x30}},
    {"TwoEqualCodesTakeACountOfZero", "1223", {0x12, 0x20, 0x03}},
    {"RunEndingThePicture", "12222", {0x12, 0x20, 0x20}},
    {"RunOf256TakesOneChunk", std::string(256, '5'), {0x55, 0xFE}},
    // Count 255 would need the chunks FF 00; 254 and a single pixel is shorter.
    {"RunOf257LeavesItsLastPixelSingle", std::string(257, '5'), {0x55, 0xFE, 0x50}},
    {"RunOf258TakesTwoChunks", std::string(258, '5'), {0x55, 0xFF, 0x01}},
    {"RunOf512LeavesItsLastPixelSingle", std::string(512, '5'), {0x55, 0xFF, 0xFE, 0x50}},
    {"SingleAfterARunOf257StartsNoRun", std::string(257, '5') + "6", {0x55, 0xFE, 0x56}},
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, WritesTheShortestStream) {
  EXPECT_EQ(encode_pixel_stream(codes_of(GetParam().codes)), GetParam().stream);
}

INSTANTIATE_TEST_SUITE_P(Pictures, EncodeTable, ::testing::ValuesIn(encode_cases),
                         [](const auto& info) { return info.param.name; });

TEST(RunLengthEncoder, RefusesACodeAbove15) {
  const Bytes codes{1, 16};
  EXPECT_THROW(encode_pixel_stream(codes), std::invalid_argument);
}

// A picture of random size made of runs of random lengths, the lengths
// around multiples of 255 among them.
Picture random_picture(std::mt19937& random) {
  std::uniform_int_distribution<int> width_px(1, 400);
  std::uniform_int_distribution<int> height_px(1, 260);
  Picture picture(static_cast<std::int16_t>(width_px(random)), static_cast<std::int16_t>(height_px(random)));
  std::uniform_int_distribution<int> colour(0, 15);
  std::uniform_int_distribution<int> run_kind(0, 9);
  std::uniform_int_distribution<int> long_run(3, 800);
  std::uniform_int_distribution<int> near_multiple(-2, 3);
  const int pixels = picture.width() * picture.height();
  int position = 0;
  while (position < pixels) {
    const int kind = run_kind(random);
    const int length = kind < 6   ? 1 + kind % 3
                       : kind < 8 ? long_run(random)
                                  : 255 * (1 + kind % 2) + near_multiple(random);
    const int code = colour(random);
    for (int i = 0; i < length && position < pixels; ++i, ++position) {
      picture.plot_pixel(position % picture.width(), position / picture.width(), code);
    }
  }
  return picture;
}

PictureHeader header_of(const Picture& picture) {
  return PictureHeader{drawn_picture_kind, picture.width(), picture.height(), 0};
}

TEST(RunLengthEncoder, RandomPicturesComeBackPixelForPixel) {
  std::mt19937 random(20170716);
  for (int round = 0; round < 150; ++round) {
    const Picture original = random_picture(random);
    const Bytes stream = encode_pixel_stream(original.codes());
    MemoryByteSource source(stream);
    Picture decoded(original.width(), original.height());
    const std::int64_t bytes_read =
        decode_pixel_stream(header_of(original), source, decoded, DecodeExtent::whole_picture);
    ASSERT_EQ(decoded, original) << "round " << round;
    ASSERT_EQ(bytes_read, static_cast<std::int64_t>(stream.size())) << "round " << round;
  }
}

// On the screen a picture that fits shows exactly its pixels: no run reaches
// below its last row.
TEST(RunLengthEncoder, PicturesOnTheScreenDrawNothingBelowTheirLastRow) {
  std::mt19937 random(42);
  for (int round = 0; round < 50; ++round) {
    Picture original = random_picture(random);
    if (original.width() > screen_width_px || original.height() >= screen_height_px) continue;
    const Bytes stream = encode_pixel_stream(original.codes());
    MemoryByteSource source(stream);
    // The screen-sized canvas starts in colour 0; the rows below the picture
    // are drawn in before the decoding, in a colour never stored.
    Picture screen(screen_width_px, screen_height_px);
    for (int y = original.height(); y < screen_height_px; ++y) {
      for (int x = 0; x < screen_width_px; ++x) screen.plot_pixel(x, y, 15);
    }
    for (const std::uint8_t code : original.codes()) ASSERT_LT(code, 16);
    decode_pixel_stream(header_of(original), source, screen, DecodeExtent::visible_screen);
    for (int x = 0; x < screen_width_px; ++x)
      ASSERT_EQ(screen.pixel(x, original.height()), 15) << "round " << round;
    for (int y = 0; y < original.height(); ++y) {
      for (int x = 0; x < original.width(); ++x) ASSERT_EQ(screen.pixel(x, y), original.pixel(x, y));
    }
  }
}

TEST(RunLengthEncoder, IsNeverLongerThanWritingEveryRunWhole) {
  std::mt19937 random(7);
  for (int round = 0; round < 150; ++round) {
    const Picture picture = random_picture(random);
    ASSERT_LE(encode_pixel_stream(picture.codes()).size(),
              testing::straightforward_stream_bytes(picture.codes()))
        << round;
  }
  // Two runs of 257 take 10 nibbles instead of 12.
  const Bytes two_runs = codes_of(std::string(257, '1') + std::string(257, '2'));
  EXPECT_EQ(encode_pixel_stream(two_runs).size(), 5u);
  EXPECT_EQ(testing::straightforward_stream_bytes(two_runs), 6u);
}

// A sink for one row of up to 5 pixels that notes any pixel drawn elsewhere.
struct ShortRow {
  int width = 0;
  std::array<int, 5> codes{};
  bool stray = false;

  void plot_pixel(int x, int y, int colour) {
    if (y == 0 && x < width) {
      codes[static_cast<std::size_t>(x)] = colour;
    } else {
      stray = true;
    }
  }
};

// Every stream of up to four bytes made of the nibbles 0 to 3 (enough for
// the codes 0 and 1 and for every count a row of five can hold) is decoded as
// rows of 1 to 5 pixels. For each row of codes 0 and 1 that some stream draws
// exactly, with no pixel drawn after it and no byte left over, the encoder's
// stream must be no longer than the shortest such stream.
TEST(RunLengthEncoder, NoStreamOfTheSameRowIsShorter) {
  std::map<Bytes, std::size_t> shortest_size_bytes;
  for (std::size_t size = 1; size <= 4; ++size) {
    const std::uint32_t streams = 1u << (4 * size);  // four nibble values per nibble
    for (std::uint32_t n = 0; n < streams; ++n) {
      Bytes stream(size, 0);
      for (std::size_t i = 0; i < 2 * size; ++i) {
        const auto nibble = static_cast<std::uint8_t>((n >> (2 * i)) & 3);
        stream[i / 2] = static_cast<std::uint8_t>(stream[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
      }
      for (int width = 1; width <= 5; ++width) {
        MemoryByteSource source(stream);
        ShortRow row{width};
        const std::int64_t bytes_read =
            decode_pixel_stream(PictureHeader{drawn_picture_kind, static_cast<std::int16_t>(width), 1, 0},
                                source, row, DecodeExtent::visible_screen);
        if (row.stray || bytes_read != static_cast<std::int64_t>(size)) continue;
        const Bytes codes(row.codes.begin(), row.codes.begin() + width);
        if (std::any_of(codes.begin(), codes.end(), [](std::uint8_t code) { return code > 1; })) continue;
        shortest_size_bytes.try_emplace(codes, size);
      }
    }
  }
  // Every row of up to four pixels has a stream of up to four bytes.
  ASSERT_GE(shortest_size_bytes.size(), 2u + 4u + 8u + 16u);
  for (const auto& [codes, size] : shortest_size_bytes) {
    EXPECT_EQ(encode_pixel_stream(codes).size(), size) << ::testing::PrintToString(codes);
  }
}

}  // namespace
}  // namespace egaview
