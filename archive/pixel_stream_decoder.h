// The run-length decoder of a kind-3 picture's pixel stream.
//
// The stream is a sequence of 4-bit colour codes, each one pixel, drawn row by
// row from the top-left corner. Two equal codes in a row start a run: a run
// count follows, made of chunks of two nibbles; a chunk of 255 continues into
// the next chunk, and the count is the number of further pixels in the run's
// colour. After a run the next code never starts a run.
//
// The decoder is a template over its byte source (std::uint8_t next_byte(),
// reading zeros past the end of its data) and its pixel sink
// (void plot_pixel(int x, int y, int colour)), so that the screen and the
// tools that read archives share it. Each pixel reaches plot_pixel as soon
// as it is decoded, so a sink always holds every pixel decoded so far.
//
// Two more members make it faster where a source or a sink can have them:
// - std::span<const std::uint8_t> next_block() instead of next_byte(): the
//   source's next bytes at once, at least one (zeros past the end of its
//   data). A block is asked for only once every byte before it has been
//   needed. The decoder then takes sixteen codes at a time from memory.
// - void plot_row(int y, std::span<const std::uint8_t> codes), drawing
//   codes[x] at (x, y) for each x of the span: the sink then gets the pixels
//   a row at a time instead of through plot_pixel, as codes 0 to 15 from
//   column 0 up to the screen's right edge (or the picture's, at its own
//   size), and a last row that ends where drawing ended.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "archive/code_window.h"
#include "archive/picture_header.h"
#include "platform/framebuffer.h"

namespace egaview {

template <typename ByteSource>
concept BlockByteSource = requires(ByteSource& source) {
  { source.next_block() } -> std::convertible_to<std::span<const std::uint8_t>>;
};

template <typename PixelSink>
concept RowPixelSink = requires(PixelSink& sink, int y, std::span<const std::uint8_t> codes) {
  sink.plot_row(y, codes);
};

// The nibbles of the pixel stream, the high nibble of each byte before its low
// nibble. A byte is read only when its high nibble is needed, so a low nibble
// left over at the end of the stream costs no read.
template <typename ByteSource>
class NibbleReader {
 public:
  explicit NibbleReader(ByteSource& source) : source_(source) {}

  int next_nibble() {
    if (high_next_) {
      buffer_ = read_byte();
      high_next_ = false;
      return buffer_ >> 4;
    }
    high_next_ = true;
    return buffer_ & 0x0F;
  }

  // From a block source, at a byte start: the next sixteen codes, when the
  // block holds them.
  bool window_ready() const {
    if constexpr (BlockByteSource<ByteSource>) return high_next_ && block_.size() - next_ >= bytes_per_window;
    return false;
  }
  CodeWindow window() const { return code_window(block_.subspan(next_).first<bytes_per_window>()); }
  // Takes count nibbles of the window as read.
  void take_from_window(int count) {
    const auto bytes = static_cast<std::size_t>((count + 1) / 2);
    next_ += bytes;
    bytes_read_ += static_cast<std::int64_t>(bytes);
    if (count % 2 != 0) {
      buffer_ = block_[next_ - 1];
      high_next_ = false;
    }
  }

  std::int64_t bytes_read() const { return bytes_read_; }

 private:
  std::uint8_t read_byte() {
    ++bytes_read_;
    if constexpr (BlockByteSource<ByteSource>) {
      if (next_ == block_.size()) {
        block_ = source_.next_block();
        next_ = 0;
      }
      return block_[next_++];
    } else {
      return source_.next_byte();
    }
  }

  ByteSource& source_;
  std::uint8_t buffer_ = 0;
  bool high_next_ = true;
  std::int64_t bytes_read_ = 0;
  // A block source's current block and the next byte in it.
  std::span<const std::uint8_t> block_;
  std::size_t next_ = 0;
};

enum class DecodeExtent {
  // What the 320 x 200 screen shows. Decoding stops once the next pixel would
  // fall below the screen, a run draws only its part on the screen, and the
  // run that completes the last row goes on below the picture while it is on
  // the screen. The bytes read are then not always the stream's full length.
  visible_screen,
  // Every pixel of the picture at its own size and nothing beyond its last
  // pixel. Every run count is read to its end, so the bytes read are the
  // length of the stream.
  whole_picture,
};

namespace pixel_stream_detail {

// Where the decoder's pixels land.
struct Extent {
  int width;            // the picture's
  int decoded_rows;     // codes are decoded while the next pixel lies in these rows
  int run_rows;         // a run may draw into these, below a short picture on the screen
  int visible_columns;  // only these columns of a run reach the sink
  bool runs_stop_at_last_row;
};

// Each pixel straight to the sink's plot_pixel.
template <typename PixelSink>
class PixelByPixel {
 public:
  PixelByPixel(PixelSink& sink, const Extent&) : sink_(sink) {}

  void put(int x, int y, int code) { sink_.plot_pixel(x, y, code); }
  // The first count codes of the window; all of them lie in visible columns.
  void put_window(int x, int y, const CodeWindow& window, int count) {
    for (int i = 0; i < count; ++i) sink_.plot_pixel(x + i, y, window.code(i));
  }
  // Columns begin to end, all visible.
  void fill(int begin, int end, int y, int code) {
    for (int x = begin; x < end; ++x) sink_.plot_pixel(x, y, code);
  }
  void row_complete(int) {}
  void finish(int, int) {}

 private:
  PixelSink& sink_;
};

// A row at a time to the sink's plot_row, from a buffer of the visible
// columns.
template <typename PixelSink>
class RowByRow {
 public:
  RowByRow(PixelSink& sink, const Extent& extent)
      : sink_(sink), row_(static_cast<std::size_t>(extent.visible_columns)) {}

  void put(int x, int, int code) {
    if (x < static_cast<int>(row_.size())) row_[static_cast<std::size_t>(x)] = static_cast<Code>(code);
  }
  // The whole window is stored: codes past count are drawn over later, or
  // lie past where drawing ends and are never handed on.
  void put_window(int x, int, const CodeWindow& window, int) {
    std::memcpy(&row_[static_cast<std::size_t>(x)], &window.codes, codes_per_window);
  }
  void fill(int begin, int end, int, int code) {
    std::fill(row_.begin() + begin, row_.begin() + end, static_cast<Code>(code));
  }
  void row_complete(int y) { sink_.plot_row(y, codes(row_.size())); }
  // Drawing ended in row y before column x.
  void finish(int x, int y) {
    if (x > 0) sink_.plot_row(y, codes(std::min(row_.size(), static_cast<std::size_t>(x))));
  }

 private:
  // A colour code in the row buffer. Unlike a plain byte, a store of it
  // cannot change any other object, so the decoder's state can stay in
  // registers while it fills the row.
  enum class Code : std::uint8_t {};

  std::span<const std::uint8_t> codes(std::size_t count) const {
    return {reinterpret_cast<const std::uint8_t*>(row_.data()), count};
  }

  PixelSink& sink_;
  std::vector<Code> row_;
};

// Sums the chunks of a run count. Summing stops early once the count reaches
// enough, since no more pixels than that can be drawn.
template <typename ByteSource>
std::int64_t read_run_count(NibbleReader<ByteSource>& nibbles, std::int64_t enough) {
  std::int64_t count = 0;
  for (;;) {
    const int high_nibble = nibbles.next_nibble();
    const int chunk = 16 * high_nibble + nibbles.next_nibble();
    count += chunk;
    if (chunk != 255 || count >= enough) return count;
  }
}

struct Position {
  int x;
  int y;
};

// The position count pixels further on, within the row; after the last
// column, the start of the next row.
template <typename Pixels>
Position advance(Pixels& pixels, const Extent& extent, Position at, int count) {
  at.x += count;
  if (at.x == extent.width) {
    pixels.row_complete(at.y);
    return {0, at.y + 1};
  }
  return at;
}

// Draws count pixels from position on, row by row, and returns the position
// after them. Only the visible columns reach the pixels.
template <typename Pixels>
Position draw_run(Pixels& pixels, const Extent& extent, int colour, std::int64_t count, Position at) {
  while (count > 0) {
    const int in_row = static_cast<int>(std::min<std::int64_t>(count, extent.width - at.x));
    const int visible_end = std::min(at.x + in_row, extent.visible_columns);
    if (at.x < visible_end) pixels.fill(at.x, visible_end, at.y, colour);
    count -= in_row;
    at = advance(pixels, extent, at, in_row);
  }
  return at;
}

// A function of its own: inlined into its caller, its state no longer fits
// the registers, and the decoder runs at two thirds of the speed.
template <typename ByteSource, typename Pixels>
[[gnu::noinline]] std::int64_t decode(const Extent& extent, ByteSource& source, Pixels& pixels) {
  const std::int64_t no_limit = std::numeric_limits<std::int64_t>::max();
  NibbleReader<ByteSource> nibbles(source);
  Position at{0, 0};
  int previous_code = -1;
  while (at.y < extent.decoded_rows) {
    int code = 0;
    if (at.x + codes_per_window <= extent.visible_columns && nibbles.window_ready()) {
      // The codes before the first that equals the one before it start no
      // run: they are drawn at once, and that code, if any, starts a run.
      const CodeWindow window = nibbles.window();
      const int repeated = first_repeated_code(window, previous_code);
      if (repeated == codes_per_window) {
        pixels.put_window(at.x, at.y, window, codes_per_window);
        nibbles.take_from_window(codes_per_window);
        previous_code = window.code(codes_per_window - 1);
        at = advance(pixels, extent, at, codes_per_window);
        continue;
      }
      pixels.put_window(at.x, at.y, window, repeated + 1);
      nibbles.take_from_window(repeated + 1);
      code = window.code(repeated);
      previous_code = code;
      at = advance(pixels, extent, at, repeated + 1);
    } else {
      code = nibbles.next_nibble();
      pixels.put(at.x, at.y, code);
      at = advance(pixels, extent, at, 1);
      if (code != previous_code) {
        previous_code = code;
        continue;
      }
    }
    previous_code = -1;
    // Most runs are one chunk and end in the row they start in.
    const int high_nibble = nibbles.next_nibble();
    const int chunk = 16 * high_nibble + nibbles.next_nibble();
    if (chunk != 255 && chunk < extent.width - at.x && at.y < extent.run_rows) {
      const int visible_end = std::min(at.x + chunk, extent.visible_columns);
      if (at.x < visible_end) pixels.fill(at.x, visible_end, at.y, code);
      at.x += chunk;
      continue;
    }
    // A run is drawn whole, but never past the last of the run rows.
    const std::int64_t pixels_left = static_cast<std::int64_t>(extent.run_rows - at.y) * extent.width - at.x;
    const std::int64_t enough = extent.runs_stop_at_last_row ? pixels_left : no_limit;
    const std::int64_t run_count =
        chunk == 255 && chunk < enough ? 255 + read_run_count(nibbles, enough - 255) : chunk;
    at = draw_run(pixels, extent, code, std::min(run_count, pixels_left), at);
  }
  pixels.finish(at.x, at.y);
  return nibbles.bytes_read();
}

}  // namespace pixel_stream_detail

// Decodes the pixel stream of a picture with this header from source and
// draws it into sink. Returns the number of bytes read from source. A picture
// whose width or height is 0 or less draws nothing and reads nothing, since a
// row of no pixels would never be complete.
template <typename ByteSource, typename PixelSink>
std::int64_t decode_pixel_stream(const PictureHeader& header, ByteSource& source, PixelSink& sink,
                                 DecodeExtent extent) {
  if (header.width <= 0 || header.height <= 0) return 0;
  const bool on_screen = extent == DecodeExtent::visible_screen;
  const pixel_stream_detail::Extent where{
      .width = header.width,
      .decoded_rows = on_screen ? std::min<int>(header.height, screen_height_px) : header.height,
      .run_rows = on_screen ? screen_height_px : header.height,
      .visible_columns = on_screen ? std::min<int>(header.width, screen_width_px) : header.width,
      .runs_stop_at_last_row = on_screen,
  };
  if constexpr (RowPixelSink<PixelSink>) {
    pixel_stream_detail::RowByRow<PixelSink> pixels(sink, where);
    return pixel_stream_detail::decode(where, source, pixels);
  } else {
    pixel_stream_detail::PixelByPixel<PixelSink> pixels(sink, where);
    return pixel_stream_detail::decode(where, source, pixels);
  }
}

}  // namespace egaview
