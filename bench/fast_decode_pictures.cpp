// fast_decode_pictures PICTURE COUNT: decodes the bench picture PICTURE
// (noise, fractal or flat) COUNT times from memory with the fast decoder
// into an 8-bit screen. Under callgrind, with the decoding's instructions
// collected alone, it gives the instructions per pixel.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <vector>

#include "archive/run_length_encoder.h"
#include "archive/screen_decoder.h"
#include "bench/bench_pictures.h"

namespace egaview {

// Kept out of line so that callgrind can collect it alone.
[[gnu::noinline]] std::int64_t decode_screen_from_memory(const PictureHeader& header,
                                                         const std::vector<std::uint8_t>& stream,
                                                         std::vector<std::uint8_t>& screen) {
  MemoryBlockSource source(stream);
  return fast_decode_screen(header, source, ScreenPixels(screen.data(), screen.size()));
}

}  // namespace egaview

int main(int argc, char** argv) {
  int count = 0;
  const std::string_view count_text = argc == 3 ? argv[2] : "";
  const auto parsed = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  const std::string_view name = argc == 3 ? argv[1] : "";
  const egaview::BenchPicture* which = nullptr;
  for (const egaview::BenchPicture& picture : egaview::all_bench_pictures) {
    if (egaview::bench_picture_name(picture) == name) which = &picture;
  }
  if (argc != 3 || parsed.ec != std::errc() || count < 1 || which == nullptr) {
    std::cerr << "usage: fast_decode_pictures noise|fractal|flat COUNT\n";
    return 2;
  }
  const egaview::Picture picture = egaview::bench_picture(*which);
  const std::vector<std::uint8_t> stream = egaview::encode_pixel_stream(picture.codes());
  const egaview::PictureHeader header{egaview::drawn_picture_kind, picture.width(), picture.height(), 0};
  std::vector<std::uint8_t> screen(egaview::screen_pixel_count);
  std::int64_t bytes_read = 0;
  for (int i = 0; i < count; ++i) bytes_read += egaview::decode_screen_from_memory(header, stream, screen);
  return bytes_read == std::int64_t{count} * static_cast<std::int64_t>(stream.size()) ? 0 : 1;
}
