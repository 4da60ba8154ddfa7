// Every way through the pixel stream decoder against a plain decoder of this
// test's own, one nibble and one pixel at a time: byte by byte or in blocks
// of any size, to plot_pixel or a row at a time, on the screen and at the
// picture's own size. Random streams are biased towards runs, long runs and
// chunks of 255, on pictures narrow, wide, short and tall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/memory_byte_source.h"
#include "archive/pixel_stream_decoder.h"

namespace egaview {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No code is 255.
constexpr std::uint8_t untouched = 0xFF;

// The pixels drawn, untouched where nothing was; points outside are ignored,
// as the screen and a picture ignore them.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool bad_row = false;  // a row handed on outside the canvas, or a code above 15

  Canvas(int canvas_width, int canvas_height)
      : width(canvas_width),
        height(canvas_height),
        pixels(static_cast<std::size_t>(canvas_width * canvas_height), untouched) {}

  void set(int x, int y, int colour) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour);
  }
};

struct PixelSink {
  Canvas& canvas;
  void plot_pixel(int x, int y, int colour) { canvas.set(x, y, colour); }
};

struct RowSink {
  Canvas& canvas;
  void plot_row(int y, std::span<const std::uint8_t> codes) {
    if (y < 0 || y >= canvas.height || codes.empty() || codes.size() > static_cast<std::size_t>(canvas.width))
      canvas.bad_row = true;
    for (std::size_t x = 0; x < codes.size(); ++x) {
      if (codes[x] > 15) canvas.bad_row = true;
      canvas.set(static_cast<int>(x), y, codes[x]);
    }
  }
};

// One byte at a time, zeros past the end.
struct ByteByByte {
  const Bytes& bytes;
  std::size_t position = 0;
  std::uint8_t next_byte() { return position < bytes.size() ? bytes[position++] : 0; }
};

// Blocks of block_size bytes, zeros past the end.
struct InBlocks {
  const Bytes& bytes;
  std::size_t block_size;
  std::size_t position = 0;
  Bytes block = Bytes(block_size);
  std::span<const std::uint8_t> next_block() {
    for (std::uint8_t& byte : block) byte = position < bytes.size() ? bytes[position++] : 0;
    return block;
  }
};

struct Decoded {
  std::vector<std::uint8_t> pixels;
  std::int64_t bytes_read = 0;
  bool operator==(const Decoded&) const = default;
};

// The decoder as the format describes it, and the extents as the decoder's
// header describes them.
Decoded plain_decode(int width, int height, const Bytes& stream, DecodeExtent extent) {
  const bool on_screen = extent == DecodeExtent::visible_screen;
  Canvas canvas(on_screen ? screen_width_px : width, on_screen ? screen_height_px : height);
  std::size_t nibbles = 0;
  auto next_nibble = [&] {
    const std::size_t byte = nibbles / 2;
    const int value = byte < stream.size() ? stream[byte] : 0;
    return nibbles++ % 2 == 0 ? value >> 4 : value & 15;
  };
  const int decoded_rows = on_screen ? std::min(height, screen_height_px) : height;
  const int run_rows = on_screen ? screen_height_px : height;
  int x = 0;
  int y = 0;
  auto draw = [&](int colour) {
    canvas.set(x, y, colour);
    if (++x == width) {
      x = 0;
      ++y;
    }
  };
  int previous = -1;
  while (y < decoded_rows) {
    const int code = next_nibble();
    draw(code);
    if (code != previous) {
      previous = code;
      continue;
    }
    const std::int64_t pixels_left = std::int64_t{run_rows - y} * width - x;
    // On the screen the count is summed only until it covers what is left.
    std::int64_t count = 0;
    int chunk = 0;
    do {
      const int high = next_nibble();
      chunk = 16 * high + next_nibble();
      count += chunk;
    } while (chunk == 255 && !(on_screen && count >= pixels_left));
    for (std::int64_t i = 0; i < std::min(count, pixels_left); ++i) draw(code);
    previous = -1;
  }
  return {canvas.pixels, static_cast<std::int64_t>((nibbles + 1) / 2)};
}

template <typename Source, typename Sink>
Decoded decode_with(int width, int height, Source& source, DecodeExtent extent) {
  const bool on_screen = extent == DecodeExtent::visible_screen;
  Canvas canvas(on_screen ? screen_width_px : width, on_screen ? screen_height_px : height);
  Sink sink{canvas};
  const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(width),
                             static_cast<std::int16_t>(height), 0};
  const std::int64_t bytes_read = decode_pixel_stream(header, source, sink, extent);
  EXPECT_FALSE(canvas.bad_row);
  return {canvas.pixels, bytes_read};
}

// Bytes of single codes, of two equal codes, of chunks of 255 and of small
// counts, so that runs of every length come up.
Bytes random_stream(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> code(0, 15);
  std::uniform_int_distribution<int> length(0, 120);
  Bytes stream(static_cast<std::size_t>(length(random)));
  for (std::uint8_t& byte : stream) {
    const int k = kind(random);
    if (k < 5) {
      byte = static_cast<std::uint8_t>(any_byte(random));
    } else if (k < 7) {
      byte = static_cast<std::uint8_t>(code(random) * 0x11);
    } else if (k < 8) {
      byte = 0xFF;
    } else {
      byte = static_cast<std::uint8_t>(code(random));
    }
  }
  return stream;
}

struct Size {
  int width;
  int height;
};

// Narrow and wide pictures stay short, so that each decode stays small; the
// tall ones reach below the screen.
const std::vector<Size> sizes = {{1, 1},   {2, 1},   {3, 2},   {5, 3},   {15, 4},  {16, 3},  {17, 5},
                                 {31, 2},  {33, 3},  {100, 2}, {319, 2}, {320, 2}, {321, 3}, {400, 2},
                                 {700, 1}, {1, 199}, {2, 200}, {3, 201}, {9, 260}};

TEST(PixelDecoderPaths, EveryPathDrawsAndReadsWhatThePlainDecoderDoes) {
  std::mt19937 random(2024);
  for (int round = 0; round < 400; ++round) {
    const Bytes stream = random_stream(random);
    for (const Size size : sizes) {
      for (const DecodeExtent extent : {DecodeExtent::visible_screen, DecodeExtent::whole_picture}) {
        const Decoded expected = plain_decode(size.width, size.height, stream, extent);
        const std::string where = "round " + std::to_string(round) + ", " + std::to_string(size.width) +
                                  " x " + std::to_string(size.height) +
                                  (extent == DecodeExtent::visible_screen ? " on the screen" : " whole");
        ByteByByte bytes{stream};
        EXPECT_EQ((decode_with<ByteByByte, PixelSink>(size.width, size.height, bytes, extent)), expected)
            << where;
        ByteByByte row_bytes{stream};
        EXPECT_EQ((decode_with<ByteByByte, RowSink>(size.width, size.height, row_bytes, extent)), expected)
            << where;
        MemoryByteSource memory(stream);
        EXPECT_EQ((decode_with<MemoryByteSource, PixelSink>(size.width, size.height, memory, extent)),
                  expected)
            << where;
        // Blocks too short for sixteen codes, and blocks whose ends fall
        // inside a window's reach.
        for (const std::size_t block_size : {1u, 7u, 9u, 23u}) {
          InBlocks blocks{stream, block_size};
          EXPECT_EQ((decode_with<InBlocks, RowSink>(size.width, size.height, blocks, extent)), expected)
              << where << ", blocks of " << block_size;
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace egaview
