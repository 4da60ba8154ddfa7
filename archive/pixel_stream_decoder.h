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
// tools that read archives share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "archive/picture_header.h"
#include "platform/framebuffer.h"

namespace egaview {

// The nibbles of the pixel stream, the high nibble of each byte before its low
// nibble. A byte is read only when its high nibble is needed, so a low nibble
// left over at the end of the stream costs no read.
template <typename ByteSource>
class NibbleReader {
 public:
  explicit NibbleReader(ByteSource& source) : source_(source) {}

  int next_nibble() {
    if (high_next_) {
      buffer_ = source_.next_byte();
      ++bytes_read_;
      high_next_ = false;
      return buffer_ >> 4;
    }
    high_next_ = true;
    return buffer_ & 0x0F;
  }

  std::int64_t bytes_read() const { return bytes_read_; }

 private:
  ByteSource& source_;
  std::uint8_t buffer_ = 0;
  bool high_next_ = true;
  std::int64_t bytes_read_ = 0;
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

// Draws count pixels from (x, y) on and advances past them, row by row. Only
// columns below visible_columns reach the sink; the rest are skipped whole.
template <typename PixelSink>
void draw_run(PixelSink& sink, int colour, std::int64_t count, int width, int visible_columns, int& x,
              int& y) {
  while (count > 0) {
    const int in_row = static_cast<int>(std::min<std::int64_t>(count, width - x));
    const int visible_end = std::min(x + in_row, visible_columns);
    for (int column = x; column < visible_end; ++column) sink.plot_pixel(column, y, colour);
    count -= in_row;
    x += in_row;
    if (x == width) {
      x = 0;
      ++y;
    }
  }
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
  const int width = header.width;
  // Codes are decoded while the next pixel lies in these rows; a run may draw
  // into the run rows, which on the screen reach below a short picture.
  const int decoded_rows = on_screen ? std::min<int>(header.height, screen_height_px) : header.height;
  const int run_rows = on_screen ? screen_height_px : header.height;
  const int visible_columns = on_screen ? std::min(width, screen_width_px) : width;
  const std::int64_t no_limit = std::numeric_limits<std::int64_t>::max();

  NibbleReader<ByteSource> nibbles(source);
  int x = 0;
  int y = 0;
  int previous_code = -1;
  while (y < decoded_rows) {
    const int code = nibbles.next_nibble();
    sink.plot_pixel(x, y, code);
    if (++x == width) {
      x = 0;
      ++y;
    }
    if (code != previous_code) {
      previous_code = code;
      continue;
    }
    // A run is drawn whole, but never past the last of the run rows.
    const std::int64_t pixels_left = static_cast<std::int64_t>(run_rows - y) * width - x;
    const std::int64_t run_count =
        pixel_stream_detail::read_run_count(nibbles, on_screen ? pixels_left : no_limit);
    pixel_stream_detail::draw_run(sink, code, std::min(run_count, pixels_left), width, visible_columns, x, y);
    previous_code = -1;
  }
  return nibbles.bytes_read();
}

}  // namespace egaview
