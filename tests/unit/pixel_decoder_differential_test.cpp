// The pixel stream decoder against a plain decoder written here, nibble by
// nibble and pixel by pixel, on seeded random streams and picture sizes: the
// same plot_pixel calls in the same order and the same bytes read. Then the
// fast decoder against the pixel stream decoder: the same pixels and the
// same bytes read, on the screen and at the picture's own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/fast_pixel_decoder.h"
#include "archive/memory_byte_source.h"
#include "archive/pixel_stream_decoder.h"
#include "archive/run_count_memo.h"
#include "archive/screen_decoder.h"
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

// --- The fast decoder ---

// Streams that reach the fast decoder's edges as well: longer than its
// window of 4,096 bytes, chains of 255 chunks across the window's end, long
// stretches with no equal neighbours (more than the 56 codes searched at a
// time), dense equal pairs, and any phase of all of them.
Bytes adversarial_stream(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 11);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> length(0, 3);
  static constexpr std::array lengths = {40, 900, 5000, 12000};
  const int bytes =
      std::uniform_int_distribution<int>(0, lengths[static_cast<std::size_t>(length(random))])(random);
  Bytes stream;
  while (static_cast<int>(stream.size()) < bytes) {
    switch (kind(random)) {
      case 0:
        stream.insert(stream.end(),
                      static_cast<std::size_t>(std::uniform_int_distribution<int>(1, 9000)(random)), 0xFF);
        break;
      case 1: {
        // Codes that never repeat their neighbour: 0 1 2 ... 15 0 1 ...
        const int codes = std::uniform_int_distribution<int>(50, 400)(random);
        const int start = any_byte(random);
        for (int i = 0; i < codes; i += 2)
          stream.push_back(static_cast<std::uint8_t>(((start + i) % 16) << 4 | ((start + i + 1) % 16)));
        break;
      }
      case 2: stream.push_back(0x00); break;
      case 3: stream.push_back(0xFE); break;
      case 4: stream.push_back(static_cast<std::uint8_t>(0x11 * (any_byte(random) % 16))); break;
      case 5: stream.push_back(0xF0 | static_cast<std::uint8_t>(any_byte(random) % 16)); break;
      default: stream.push_back(static_cast<std::uint8_t>(any_byte(random))); break;
    }
  }
  return stream;
}

// The sizes the screen and the decoder's end tests care about.
PictureSize edge_size(std::mt19937& random) {
  static constexpr std::array sides = {-32768, -1, 0, 1, 2, 199, 200, 201, 319, 320, 321, 32767};
  std::uniform_int_distribution<std::size_t> side(0, sides.size() - 1);
  return {sides[side(random)], sides[side(random)]};
}

// The screen as plot_pixel draws it, from a screen that starts as what was
// there before.
struct PlottedScreen {
  std::vector<std::uint8_t> pixels;
  void plot_pixel(int x, int y, int colour) {
    if (x >= 0 && x < screen_width_px && y >= 0 && y < screen_height_px)
      pixels[static_cast<std::size_t>(y * screen_width_px + x)] = static_cast<std::uint8_t>(colour);
  }
};

// A picture's pixels in drawing order as spans of one colour, whichever way
// they arrive.
struct ColourSpans {
  struct Span {
    std::int64_t start;
    std::int64_t length;
    int colour;
    bool operator==(const Span&) const = default;
  };
  std::int64_t width = 0;
  std::vector<Span> spans;

  void add(std::int64_t start, std::int64_t length, int colour) {
    if (length == 0) return;
    if (!spans.empty() && spans.back().colour == colour &&
        spans.back().start + spans.back().length == start) {
      spans.back().length += length;
    } else {
      spans.push_back({start, length, colour});
    }
  }
  // Colour 0 for the pixels after the last span up to end.
  void fill_to(std::int64_t end) {
    const std::int64_t drawn = spans.empty() ? 0 : spans.back().start + spans.back().length;
    add(drawn, end - drawn, 0);
  }
  void plot_pixel(int x, int y, int colour) { add(std::int64_t{y} * width + x, 1, colour); }
};

// The fast decoder's sink into colour spans.
struct ColourSpansSink {
  ColourSpans* spans;
  void codes(std::int64_t position, const std::uint8_t* codes, int count) const {
    for (int i = 0; i < count; ++i) spans->add(position + i, 1, codes[i]);
  }
  void run(std::int64_t position, std::int64_t count, std::uint8_t colour) const {
    spans->add(position, count, colour);
  }
};

struct FastDecoderCase {
  PictureHeader header;
  const Bytes& stream;
};

void expect_fast_decoder_agrees(const FastDecoderCase& c, std::mt19937& random) {
  // On the screen, over what was on it before.
  std::vector<std::uint8_t> before(screen_pixel_count);
  for (std::uint8_t& pixel : before) pixel = static_cast<std::uint8_t>(random() % 16);
  PlottedScreen expected{before};
  MemoryByteSource reference_source(c.stream);
  const std::int64_t expected_bytes =
      decode_pixel_stream(c.header, reference_source, expected, DecodeExtent::visible_screen);
  std::vector<std::uint8_t> screen = before;
  MemoryBlockSource source(c.stream);
  ASSERT_EQ(fast_decode_screen(c.header, source, ScreenPixels(screen.data(), screen_pixel_count)),
            expected_bytes);
  ASSERT_TRUE(screen == expected.pixels);

  // At the picture's own size, for pictures of a size a test can hold.
  if (c.header.width > 0 && c.header.height > 0 && std::int64_t{c.header.width} * c.header.height > 300'000)
    return;
  ColourSpans expected_spans{c.header.width, {}};
  MemoryByteSource whole_source(c.stream);
  const std::int64_t whole_bytes =
      decode_pixel_stream(c.header, whole_source, expected_spans, DecodeExtent::whole_picture);
  ColourSpans spans{c.header.width, {}};
  MemoryBlockSource block_source(c.stream);
  ASSERT_EQ(fast_decode_linear(c.header, block_source, ColourSpansSink{&spans}, DecodeExtent::whole_picture),
            whole_bytes);
  ASSERT_TRUE(spans.spans == expected_spans.spans);
}

TEST(FastDecoderDifferential, DecodesAsThePixelStreamDecoderOnRandomStreams) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 2500; ++round) {
    const bool adversarial = round % 2 == 1;
    const Bytes stream = adversarial ? adversarial_stream(random) : random_stream(random);
    const PictureSize size = round % 3 == 0 ? edge_size(random) : random_size(random);
    const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(size.width),
                               static_cast<std::int16_t>(size.height), 0};
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size.width) + " x " +
                 std::to_string(size.height) + ", " + std::to_string(stream.size()) + " bytes");
    expect_fast_decoder_agrees({header, stream}, random);
    if (HasFatalFailure()) return;
  }
}

TEST(FastDecoderDifferential, EndlessFFFillsTheScreenAndStopsCountingInTime) {
  // Ten million bytes of 0xFF, then zeros: the count stops growing once it
  // covers the screen's rows of the picture.
  const Bytes stream(10'000'000, 0xFF);
  std::mt19937 random(7);
  for (const PictureSize size : {PictureSize{32767, 32767}, PictureSize{320, 200}, PictureSize{1, 32767},
                                 PictureSize{321, 201}, PictureSize{32767, 1}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(size.width),
                               static_cast<std::int16_t>(size.height), 0};
    std::vector<std::uint8_t> screen(screen_pixel_count, 0);
    MemoryBlockSource source(stream);
    const std::int64_t bytes_read =
        fast_decode_screen(header, source, ScreenPixels(screen.data(), screen.size()));
    PlottedScreen expected{std::vector<std::uint8_t>(screen_pixel_count, 0)};
    MemoryByteSource reference_source(stream);
    EXPECT_EQ(bytes_read,
              decode_pixel_stream(header, reference_source, expected, DecodeExtent::visible_screen));
    EXPECT_TRUE(screen == expected.pixels);
  }
}

TEST(FastDecoderDifferential, StreamsEndingEarlyDecodeAsZerosOrStopInThem) {
  std::mt19937 random(99);
  for (int round = 0; round < 600; ++round) {
    Bytes stream = adversarial_stream(random);
    stream.resize(stream.size() / 2);
    const PictureSize size{std::uniform_int_distribution<int>(1, 700)(random),
                           std::uniform_int_distribution<int>(1, 700)(random)};
    const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(size.width),
                               static_cast<std::int16_t>(size.height), 0};
    SCOPED_TRACE("round " + std::to_string(round));
    expect_fast_decoder_agrees({header, stream}, random);
    if (HasFatalFailure()) return;

    // Stopping in the zeros: the same pixels where it drew, colour 0 for
    // every pixel it left out, and more bytes read than the stream holds
    // exactly when the whole decoding reads more.
    ColourSpans expected{header.width, {}};
    MemoryByteSource reference_source(stream);
    const std::int64_t expected_bytes =
        decode_pixel_stream(header, reference_source, expected, DecodeExtent::whole_picture);
    ColourSpans stopped{header.width, {}};
    MemoryBlockSource source(stream);
    const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, std::ssize(stream)};
    const std::int64_t bytes =
        fast_decode_linear(header, source, ColourSpansSink{&stopped}, DecodeExtent::whole_picture, options);
    const std::int64_t stream_bytes = std::ssize(stream);
    ASSERT_EQ(bytes > stream_bytes, expected_bytes > stream_bytes);
    if (bytes <= stream_bytes) {
      ASSERT_EQ(bytes, expected_bytes);
    }
    stopped.fill_to(std::int64_t{header.width} * header.height);
    ASSERT_TRUE(stopped.spans == expected.spans);
  }
}

TEST(FastDecoderDifferential, RecordsSharingALongChainDecodeTheSameWithTheMemo) {
  // Records 8 bytes apart whose streams all run into one tail of 0xFF bytes,
  // long enough to cross many windows, closed by a chunk and more codes.
  const int records = 40;
  Bytes file;
  for (int r = 0; r < records; ++r) file.insert(file.end(), {0x03, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00});
  file.insert(file.end(), 50'000, 0xFF);
  file.insert(file.end(), {0x12, 0x34, 0x45, 0x56});
  RunCountMemo memo;
  for (int r = 0; r < records; ++r) {
    const std::int64_t stream_offset = 8 * r + 8;
    const auto stream = std::span(file).subspan(static_cast<std::size_t>(stream_offset));
    for (const PictureSize size : {PictureSize{32767, 32767}, PictureSize{1000, 900}}) {
      SCOPED_TRACE("record " + std::to_string(r) + ", " + std::to_string(size.width) + " x " +
                   std::to_string(size.height));
      const PictureHeader header{drawn_picture_kind, static_cast<std::int16_t>(size.width),
                                 static_cast<std::int16_t>(size.height), 0};
      // The largest picture is not complete when the stream ends.
      FastDecodeOptions options{PastStreamEnd::stop_in_zeros, std::ssize(stream)};
      ColourSpans plain{header.width, {}};
      MemoryBlockSource plain_source(stream);
      const std::int64_t plain_bytes = fast_decode_linear(header, plain_source, ColourSpansSink{&plain},
                                                          DecodeExtent::whole_picture, options);
      ColourSpans remembered{header.width, {}};
      MemoryBlockSource memo_source(stream);
      options.memo = &memo;
      options.memo_offset_bytes = stream_offset;
      const std::int64_t bytes = fast_decode_linear(header, memo_source, ColourSpansSink{&remembered},
                                                    DecodeExtent::whole_picture, options);
      const std::int64_t pixels = std::int64_t{header.width} * header.height;
      plain.fill_to(pixels);
      remembered.fill_to(pixels);
      EXPECT_TRUE(remembered.spans == plain.spans);
      if (size.width == 32767) {
        // Both read past the stream's end, though they may stop at different
        // places in the zeros.
        EXPECT_GT(plain_bytes, std::ssize(stream));
        EXPECT_GT(bytes, std::ssize(stream));
      } else {
        EXPECT_EQ(bytes, plain_bytes);
        ColourSpans reference{header.width, {}};
        MemoryByteSource reference_source(stream);
        EXPECT_EQ(decode_pixel_stream(header, reference_source, reference, DecodeExtent::whole_picture),
                  plain_bytes);
        EXPECT_TRUE(reference.spans == plain.spans);
      }
    }
  }
  EXPECT_GT(memo.chains_remembered(), 0u);
}

TEST(FastDecoderDifferential, PortableNibbleSpreadingMatchesTheMachinesOwn) {
  std::mt19937 random(5);
  const std::size_t count = 4096;
  // The byte before the first is read for the first nibble's equality.
  Bytes bytes(1 + count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 0x77 : random());
  std::vector<std::uint8_t> nibbles(1 + 2 * count);
  std::vector<std::uint8_t> portable_nibbles = nibbles;
  std::vector<std::uint8_t> equal(2 * count / 8);
  std::vector<std::uint8_t> portable_equal(equal.size());
  fast_decoder_detail::spread_nibbles(bytes.data() + 1, count, nibbles.data() + 1, equal.data());
  fast_decoder_detail::spread_nibbles_portable(bytes.data() + 1, count, portable_nibbles.data() + 1,
                                               portable_equal.data());
  EXPECT_TRUE(std::equal(nibbles.begin() + 1, nibbles.end(), portable_nibbles.begin() + 1));
  EXPECT_TRUE(equal == portable_equal);
  if (fast_decoder_detail::uses_avx2()) {
    std::vector<std::uint8_t> avx2_nibbles(nibbles.size());
    std::vector<std::uint8_t> avx2_equal(equal.size());
    fast_decoder_detail::spread_nibbles_avx2(bytes.data() + 1, count, avx2_nibbles.data() + 1,
                                             avx2_equal.data());
    EXPECT_TRUE(std::equal(nibbles.begin() + 1, nibbles.end(), avx2_nibbles.begin() + 1));
    EXPECT_TRUE(equal == avx2_equal);
  }
  for (std::size_t k = 0; k < 2 * count; ++k) {
    const std::uint8_t byte = bytes[1 + k / 2];
    ASSERT_EQ(nibbles[1 + k], k % 2 == 0 ? byte >> 4 : byte & 15);
    const int before = k % 2 == 0 ? bytes[k / 2] & 15 : byte >> 4;
    ASSERT_EQ((equal[k / 8] >> (k % 8)) & 1, nibbles[1 + k] == before ? 1 : 0) << k;
  }
}

}  // namespace
}  // namespace egaview
