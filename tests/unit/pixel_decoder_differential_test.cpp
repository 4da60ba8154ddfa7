// The pixel stream decoder against a plain decoder written here, nibble by
// nibble and pixel by pixel, on seeded random streams and picture sizes: the
// same plot_pixel calls in the same order and the same bytes read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/memory_byte_source.h"
#include "archive/pixel_stream_decoder.h"
#include "archive/screen_geometry.h"

namespace egaview {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Plot {
  int x;
  int y;
  int colour;
  bool operator==(const Plot&) const = default;
};

// Keeps every call, drawn or not, so that order and clipping both count.
struct PlotRecorder {
  std::vector<Plot> plots;
  void plot_pixel(int x, int y, int colour) { plots.push_back({x, y, colour}); }
};

// Counts what it hands out, to check the count the decoder returns.
class CountingSource {
 public:
  explicit CountingSource(const Bytes& bytes) : bytes_(bytes) {}
  std::uint8_t next_byte() {
    ++bytes_given_;
    return bytes_.next_byte();
  }
  std::int64_t bytes_given() const { return bytes_given_; }

 private:
  MemoryByteSource bytes_;
  std::int64_t bytes_given_ = 0;
};

// The decoding as a plain loop: one nibble at a time with a high-next flag,
// every pixel of a run advanced one by one.
std::int64_t reference_decode(const PictureHeader& header, const Bytes& stream, PlotRecorder& sink,
                              DecodeExtent extent) {
  if (header.width <= 0 || header.height <= 0) return 0;
  const bool on_screen = extent == DecodeExtent::visible_screen;
  const int width = header.width;
  const int decoded_rows = on_screen ? std::min<int>(header.height, screen_height_px) : header.height;
  const int run_rows = on_screen ? screen_height_px : header.height;
  const int visible_columns = on_screen ? std::min(width, screen_width_px) : width;

  MemoryByteSource source(stream);
  std::int64_t bytes_read = 0;
  std::uint8_t buffer = 0;
  bool high_next = true;
  const auto next_nibble = [&] {
    high_next = !high_next;
    if (!high_next) {
      buffer = source.next_byte();
      ++bytes_read;
      return buffer >> 4;
    }
    return buffer & 0x0F;
  };
  int x = 0;
  int y = 0;
  const auto advance = [&] {
    if (++x == width) {
      x = 0;
      ++y;
    }
  };

  int previous_code = -1;
  while (y < decoded_rows) {
    const int code = next_nibble();
    sink.plot_pixel(x, y, code);
    advance();
    if (code != previous_code) {
      previous_code = code;
      continue;
    }
    const std::int64_t pixels_left = static_cast<std::int64_t>(run_rows - y) * width - x;
    std::int64_t count = 0;
    int chunk = 0;
    do {
      const int high_nibble = next_nibble();
      chunk = 16 * high_nibble + next_nibble();
      count += chunk;
    } while (chunk == 255 && !(on_screen && count >= pixels_left));
    for (std::int64_t i = 0; i < std::min(count, pixels_left); ++i) {
      if (x < visible_columns) sink.plot_pixel(x, y, code);
      advance();
    }
    previous_code = -1;
  }
  return bytes_read;
}

// Streams rich in what matters: equal neighbours, counts of 255, 254 and 0,
// long chains of FF, and ends well before the picture is complete.
Bytes random_stream(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, 600);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> few_colours(0, 2);
  Bytes stream;
  const int bytes = length(random);
  while (static_cast<int>(stream.size()) < bytes) {
    switch (kind(random)) {
      case 0: stream.insert(stream.end(), static_cast<std::size_t>(any_byte(random) % 40), 0xFF); break;
      case 1: stream.push_back(0xFF); break;
      case 2: stream.push_back(0xFE); break;
      case 3: stream.push_back(0x00); break;
      case 4:
      case 5:
        stream.push_back(static_cast<std::uint8_t>(16 * few_colours(random) + few_colours(random)));
        break;
      default: stream.push_back(static_cast<std::uint8_t>(any_byte(random))); break;
    }
  }
  return stream;
}

struct PictureSize {
  int width;
  int height;
};

// Sizes around the screen's edges, below 1, single rows and columns, and
// pictures far wider or taller than the screen.
PictureSize random_size(std::mt19937& random) {
  static constexpr std::array widths = {-320, -1, 0, 1, 2, 3, 17, 255, 256, 319, 320, 321, 700};
  static constexpr std::array heights = {-200, -1, 0, 1, 2, 3, 9, 199, 200, 201, 260};
  std::uniform_int_distribution<int> shape(0, 9);
  std::uniform_int_distribution<std::size_t> width_index(0, widths.size() - 1);
  std::uniform_int_distribution<std::size_t> height_index(0, heights.size() - 1);
  switch (shape(random)) {
    case 0:
      return {std::uniform_int_distribution<int>(1000, 32767)(random),
              std::uniform_int_distribution<int>(1, 3)(random)};
    case 1:
      return {std::uniform_int_distribution<int>(1, 3)(random),
              std::uniform_int_distribution<int>(201, 32767)(random)};
    case 2:
      return {std::uniform_int_distribution<int>(1, 400)(random),
              std::uniform_int_distribution<int>(1, 250)(random)};
    default: return {widths[width_index(random)], heights[height_index(random)]};
  }
}

TEST(PixelDecoderDifferential, RandomStreamsDecodeAsThePlainDecoderDoes) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const Bytes stream = random_stream(random);
    const PictureSize size = random_size(random);
    const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(size.width),
                               static_cast<std::int16_t>(size.height), 0};
    for (const DecodeExtent extent : {DecodeExtent::visible_screen, DecodeExtent::whole_picture}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size.width) + " x " +
                   std::to_string(size.height) + ", " + std::to_string(stream.size()) + " bytes, " +
                   (extent == DecodeExtent::visible_screen ? "visible screen" : "whole picture"));
      PlotRecorder expected;
      const std::int64_t expected_bytes_read = reference_decode(header, stream, expected, extent);
      PlotRecorder decoded;
      CountingSource source(stream);
      const std::int64_t bytes_read = decode_pixel_stream(header, source, decoded, extent);
      ASSERT_EQ(bytes_read, expected_bytes_read);
      ASSERT_EQ(source.bytes_given(), bytes_read);
      ASSERT_EQ(decoded.plots.size(), expected.plots.size());
      ASSERT_TRUE(decoded.plots == expected.plots);
    }
  }
}

}  // namespace
}  // namespace egaview
