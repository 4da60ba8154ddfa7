// The run-length decoder of a kind-3 picture's pixel stream (docs/format.md
// describes the format as a whole).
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
// tools that read archives share it. It takes one byte per next_byte call and
// draws each pixel with its own plot_pixel call: the plain decoder, which
// faster ones are tested against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "archive/picture_header.h"
#include "archive/screen_geometry.h"

namespace egaview {

// Where the next item of the stream starts: at the high nibble of a byte not
// yet read, or at the low nibble of the byte read last. A chunk of a run count
// is two nibbles, so a run count ends where it started.
enum class NextNibble { high_of_next_byte, low_of_buffer };

// The nibbles of the pixel stream, the high nibble of each byte before its low
// nibble. A byte is read only when its high nibble is needed, so a low nibble
// left over at the end of the stream costs no read. Which nibble comes next is
// known from where the decoder stands in its loop, so the reader keeps no flag
// for it.
template <typename ByteSource>
class NibbleReader {
 public:
  explicit NibbleReader(ByteSource& source) : source_(source) {}

  // Reads the next byte and gives its high nibble; the low nibble stays in
  // the buffer.
  int next_high_nibble() {
    buffer_ = source_.next_byte();
    ++bytes_read_;
    return buffer_ >> 4;
  }

  // The low nibble of the byte read last, at no read.
  int low_nibble() const { return buffer_ & 0x0F; }

  // A chunk of a run count: the next two nibbles, the first the high four bits.
  template <NextNibble start>
  int next_chunk() {
    if constexpr (start == NextNibble::high_of_next_byte) {
      const int high_nibble = next_high_nibble();
      return 16 * high_nibble + low_nibble();
    } else {
      const int high_nibble = low_nibble();
      return 16 * high_nibble + next_high_nibble();
    }
  }

  std::int64_t bytes_read() const { return bytes_read_; }

 private:
  ByteSource& source_;
  std::uint8_t buffer_ = 0;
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

// The decoding of one picture's stream. Nearly every code is a single pixel
// inside a row, so that case is tested first; row ends, runs and the end of
// decoding are handled apart from it. The helpers are members defined in the
// class, so that the compiler inlines them and the decoder's state stays in
// registers.
template <typename ByteSource, typename PixelSink>
class Decoder {
 public:
  // Needs a width and a height of 1 or more. Returns the bytes read. The
  // decoder is a local of the function that runs the loop, so that its state
  // stays in registers also where this function is not inlined.
  static std::int64_t decode(const PictureHeader& header, ByteSource& source, PixelSink& sink,
                             DecodeExtent extent) {
    Decoder decoder(header, source, sink, extent);
    // A byte holds two codes, unless a run count starts between them.
    while (decoder.draw_code<NextNibble::low_of_buffer>(decoder.nibbles_.next_high_nibble()) &&
           decoder.draw_code<NextNibble::high_of_next_byte>(decoder.nibbles_.low_nibble())) {
    }
    return decoder.nibbles_.bytes_read();
  }

 private:
  Decoder(const PictureHeader& header, ByteSource& source, PixelSink& sink, DecodeExtent extent)
      : sink_(sink),
        nibbles_(source),
        on_screen_(extent == DecodeExtent::visible_screen),
        width_(header.width),
        decoded_rows_(on_screen_ ? std::min<int>(header.height, screen_height_px) : header.height),
        run_rows_(on_screen_ ? screen_height_px : header.height),
        visible_columns_(on_screen_ ? std::min(width_, screen_width_px) : width_) {}

  // Draws a code, and the run when it starts one; a run count after the code
  // starts where after says. False once decoding is over.
  template <NextNibble after>
  bool draw_code(int code) {
    sink_.plot_pixel(x_, y_, code);
    if (++x_ < width_ && code != previous_code_) {
      previous_code_ = code;
      return true;
    }
    if (x_ == width_) {
      x_ = 0;
      ++y_;
    }
    if (code == previous_code_) {
      draw_run_of<after>(code);
      previous_code_ = -1;
    } else {
      previous_code_ = code;
    }
    return y_ < decoded_rows_;
  }

  // Reads the run count that starts at start and draws the run.
  template <NextNibble start>
  void draw_run_of(int colour) {
    const int first_chunk = nibbles_.template next_chunk<start>();
    // Most runs are one chunk and end inside the row; the run rows still hold
    // the row, so no limit cuts such a run.
    if (first_chunk != 255 && first_chunk < width_ - x_ && y_ < run_rows_) {
      const int visible_end = std::min(x_ + first_chunk, visible_columns_);
      for (int column = x_; column < visible_end; ++column) sink_.plot_pixel(column, y_, colour);
      x_ += first_chunk;
      return;
    }
    // A run is drawn whole, but never past the last of the run rows. On the
    // screen the count is summed only until it reaches that far, since no
    // more pixels than that can be drawn.
    const std::int64_t pixels_left = static_cast<std::int64_t>(run_rows_ - y_) * width_ - x_;
    const std::int64_t enough = on_screen_ ? pixels_left : std::numeric_limits<std::int64_t>::max();
    std::int64_t count = first_chunk;
    int chunk = first_chunk;
    while (chunk == 255 && count < enough) {
      chunk = nibbles_.template next_chunk<start>();
      count += chunk;
    }
    draw_rows_of_run(colour, std::min(count, pixels_left));
  }

  // Draws count pixels and advances past them, row by row. Only columns
  // below the visible columns reach the sink; the rest are skipped whole.
  void draw_rows_of_run(int colour, std::int64_t count) {
    while (count > 0) {
      const int in_row = static_cast<int>(std::min<std::int64_t>(count, width_ - x_));
      const int visible_end = std::min(x_ + in_row, visible_columns_);
      for (int column = x_; column < visible_end; ++column) sink_.plot_pixel(column, y_, colour);
      count -= in_row;
      x_ += in_row;
      if (x_ == width_) {
        x_ = 0;
        ++y_;
      }
    }
  }

  PixelSink& sink_;
  NibbleReader<ByteSource> nibbles_;
  const bool on_screen_;
  const int width_;
  // Codes are decoded while the next pixel lies in these rows; a run may draw
  // into the run rows, which on the screen reach below a short picture.
  const int decoded_rows_;
  const int run_rows_;
  const int visible_columns_;
  int x_ = 0;
  int y_ = 0;
  // The last code drawn, or -1 when the next code cannot start a run.
  int previous_code_ = -1;
};

}  // namespace pixel_stream_detail

// Decodes the pixel stream of a picture with this header from source and
// draws it into sink. Returns the number of bytes read from source. A picture
// whose width or height is 0 or less draws nothing and reads nothing, since a
// row of no pixels would never be complete.
template <typename ByteSource, typename PixelSink>
std::int64_t decode_pixel_stream(const PictureHeader& header, ByteSource& source, PixelSink& sink,
                                 DecodeExtent extent) {
  if (header.width <= 0 || header.height <= 0) return 0;
  return pixel_stream_detail::Decoder<ByteSource, PixelSink>::decode(header, source, sink, extent);
}

}  // namespace egaview
