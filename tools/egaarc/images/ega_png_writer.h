// Writes a PNG image row by row, so that memory stays one row whatever the
// image's size: in the 16 EGA colours as 4-bit indexed with the EGA palette,
// or as 8-bit RGB for images whose colours are mixed, such as thumbnails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include <png.h>

namespace egaview::egaarc {

// The shape of the pixels the image records (in its pHYs chunk).
enum class PixelShape {
  // As an EGA monitor showed 320 x 200 on a 4:3 screen: 1.2 times as tall as wide.
  ega,
  square,
};

// What the rows handed to write_row hold.
enum class PngPixels {
  ega_codes,  // one colour code (0-15) per pixel
  rgb,        // three bytes per pixel: red, green, blue
};

// How hard indexed images are compressed: zlib's default, or its longest
// search, which makes them as small as optipng -o2 does in two to four
// times as long (for export, which compresses several at once).
enum class PngCompression { quick, smallest };

class EgaPngWriter {
 public:
  // Writes the image's header to file; name is the file's name in errors.
  // Every failure throws CommandFailure (exit code 2) naming the file.
  EgaPngWriter(std::FILE* file, std::filesystem::path name, std::uint32_t width_px, std::uint32_t height_px,
               PixelShape shape, PngPixels pixels = PngPixels::ega_codes,
               PngCompression compression = PngCompression::quick);
  EgaPngWriter(const EgaPngWriter&) = delete;
  EgaPngWriter& operator=(const EgaPngWriter&) = delete;

  // The next row of width_px pixels, as the writer's PngPixels says.
  void write_row(std::span<const std::uint8_t> row);
  // Ends the image once all rows are written.
  void finish();

 private:
  [[noreturn]] void fail();

  // libpng's structures, freed also when the constructor fails.
  struct LibpngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~LibpngState();
  };

  std::filesystem::path name_;
  std::size_t row_bytes_;
  std::string error_message_;
  LibpngState libpng_;
};

}  // namespace egaview::egaarc
