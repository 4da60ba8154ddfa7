// The stream end finder against the decoder: for streams that start at every
// byte of blocks of many kinds and pictures of many sizes, the same end, or
// the same verdict that the stream needs bytes past the block's end.
#include "archive/stream_end_finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "tests/support/plain_stream_end.h"

namespace egaview {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The decoder's answer: the end of the stream at offset, or nullopt.
std::optional<std::int64_t> decoded_end(const Bytes& bytes, std::int64_t offset, int width, int height) {
  const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(width),
                             static_cast<std::int16_t>(height), 0};
  const std::optional<std::int64_t> length =
      testing::plain_stream_length_bytes(header, std::span(bytes).subspan(static_cast<std::size_t>(offset)));
  if (!length) return std::nullopt;
  return offset + *length;
}

Bytes random_bytes(std::mt19937& random, std::size_t count, std::uint8_t (*pick)(std::mt19937&)) {
  Bytes bytes(count);
  for (std::uint8_t& byte : bytes) byte = pick(random);
  return bytes;
}

// Encoded pictures one after another, as an archive's records stand.
Bytes encoded_pictures(std::mt19937& random) {
  Bytes bytes;
  for (int i = 0; i < 12; ++i) {
    Picture picture(static_cast<std::int16_t>(1 + random() % 60),
                    static_cast<std::int16_t>(1 + random() % 20));
    int colour = 0;
    for (int p = 0; p < picture.width() * picture.height(); ++p) {
      if (random() % 5 == 0) colour = static_cast<int>(random() % 16);
      picture.plot_pixel(p % picture.width(), p / picture.width(), colour);
    }
    const RecordBytes record = drawn_picture_record(picture);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

struct Block {
  std::string name;
  Bytes bytes;
};

std::vector<Block> blocks() {
  std::mt19937 random(1987);
  std::vector<Block> all;
  all.push_back({"random bytes",
                 random_bytes(random, 3000, [](std::mt19937& r) { return static_cast<std::uint8_t>(r()); })});
  all.push_back({"few nibble values", random_bytes(random, 3000, [](std::mt19937& r) {
                   return static_cast<std::uint8_t>(0x11 * (r() % 3));
                 })});
  // Chains of 255 chunks, most of them longer than the finder walks between
  // checkpoints, in both nibble phases, between short items.
  all.push_back({"chains of 255", random_bytes(random, 3000, [](std::mt19937& r) {
                   return static_cast<std::uint8_t>(r() % 300 == 0 ? r() : 0xFF);
                 })});
  // Two parses of this never meet: one stands at every fourth nibble, the
  // other two nibbles on.
  Bytes alternating;
  for (int i = 0; i < 1500; ++i) alternating.insert(alternating.end(), {0x11, 0x00});
  all.push_back({"parses that never meet", alternating});
  all.push_back({"encoded pictures", encoded_pictures(random)});
  all.push_back({"zeros", Bytes(2000, 0)});
  return all;
}

TEST(StreamEndFinder, FindsTheDecodersEndFromEveryStartForEverySize) {
  const std::vector<std::pair<int, int>> sizes = {{1, 1},     {2, 1},   {8, 2},    {7, 13},
                                                  {320, 200}, {100, 1}, {1, 3000}, {5000, 3}};
  for (const Block& block : blocks()) {
    StreamEndFinder finder(block.bytes);
    // Each start is asked in turn for every size, so later queries meet the
    // paths that earlier ones left at all points.
    for (std::int64_t offset = 0; offset < std::ssize(block.bytes); ++offset) {
      for (const auto& [width, height] : sizes) {
        ASSERT_EQ(finder.stream_end(offset, std::int64_t{width} * height),
                  decoded_end(block.bytes, offset, width, height))
            << block.name << ", stream at " << offset << ", " << width << " x " << height;
      }
    }
  }
}

TEST(StreamEndFinder, AnswersAlikeInAnyOrderOfQueries) {
  for (const Block& block : blocks()) {
    StreamEndFinder finder(block.bytes);
    std::mt19937 random(7);
    for (int query = 0; query < 3000; ++query) {
      const auto offset = static_cast<std::int64_t>(random() % block.bytes.size());
      const int width = static_cast<int>(1 + random() % 400);
      const int height = static_cast<int>(1 + random() % 250);
      ASSERT_EQ(finder.stream_end(offset, std::int64_t{width} * height),
                decoded_end(block.bytes, offset, width, height))
          << block.name << ", stream at " << offset << ", " << width << " x " << height;
    }
  }
}

// Records the colour of every pixel the decoder draws, in order.
struct PixelLine {
  std::vector<std::uint8_t> colours;
  void plot_pixel(int, int, int colour) { colours.push_back(static_cast<std::uint8_t>(colour)); }
};

// The item that draws a pixel: it covers the pixel, in the pixel's colour
// as the decoder draws it, all its pixels in that colour, and the stream of
// a picture that ends with that pixel ends where the item does.
TEST(StreamEndFinder, ItemAtGivesTheItemThatDrawsEachPixel) {
  for (const Block& block : blocks()) {
    StreamEndFinder finder(block.bytes);
    std::mt19937 random(11);
    for (int query = 0; query < 3000; ++query) {
      const auto offset = static_cast<std::int64_t>(random() % block.bytes.size());
      const auto pixel = static_cast<int>(random() % (query % 2 == 0 ? 40 : 6000));
      const std::optional<ItemAt> item = finder.item_at(offset, pixel);
      const std::optional<std::int64_t> end = decoded_end(block.bytes, offset, pixel + 1, 1);
      ASSERT_EQ(item.has_value(), end.has_value())
          << block.name << ", stream at " << offset << ", pixel " << pixel;
      if (!item) continue;
      PixelLine line;
      MemoryByteSource stream(std::span(block.bytes).subspan(static_cast<std::size_t>(offset)));
      decode_pixel_stream(PictureHeader{drawn_picture_kind, static_cast<std::int16_t>(pixel + 1), 1, 0},
                          stream, line, DecodeExtent::whole_picture);
      ASSERT_LE(item->first_pixel, pixel) << block.name << ", stream at " << offset << ", pixel " << pixel;
      ASSERT_GT(item->first_pixel + item->pixels, pixel);
      ASSERT_EQ(stream_end_offset(item->next), *end);
      for (std::int64_t p = item->first_pixel; p < std::ssize(line.colours); ++p)
        ASSERT_EQ(line.colours[static_cast<std::size_t>(p)], item->colour) << block.name << ", pixel " << p;
    }
  }
}

TEST(StreamEndFinder, AStreamAtOrPastTheEndNeedsBytesPastIt) {
  const Bytes bytes = {0x44, 0x04};
  StreamEndFinder finder(bytes);
  EXPECT_EQ(finder.stream_end(2, 1), std::nullopt);
  EXPECT_EQ(finder.stream_end(5, 1), std::nullopt);
  EXPECT_EQ(finder.stream_end(0, 6), 2);  // codes 4, 4 and a run count of 4
  EXPECT_EQ(finder.stream_end(0, 7), std::nullopt);
}

}  // namespace
}  // namespace egaview
