#include "tools/egaarc/images/ega_png_writer.h"

#include <array>
#include <csetjmp>

#include "archive/screen_geometry.h"
#include "tools/egaarc/images/libpng_messages.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

// The pHYs chunk gives pixels per unit: 6 across and 5 down make each pixel
// 6 / 5 = 1.2 times as tall as wide.
constexpr png_uint_32 ega_pixels_across = 6;
constexpr png_uint_32 ega_pixels_down = 5;

// zlib's level of the longest search for matches (Z_BEST_COMPRESSION).
constexpr int longest_search_level = 9;

std::array<png_color, 16> ega_palette() {
  std::array<png_color, 16> palette{};
  for (std::size_t code = 0; code < palette.size(); ++code) {
    const std::uint32_t rgb = ega_palette_rgb[code];
    palette[code] = png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>((rgb >> 8) & 0xFF),
                              static_cast<png_byte>(rgb & 0xFF)};
  }
  return palette;
}

}  // namespace

EgaPngWriter::EgaPngWriter(std::FILE* file, std::filesystem::path name, std::uint32_t width_px,
                           std::uint32_t height_px, PixelShape shape, PngPixels pixels,
                           PngCompression compression)
    : name_(std::move(name)), row_bytes_(pixels == PngPixels::rgb ? std::size_t{3} * width_px : width_px) {
  libpng_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_message_, keep_libpng_error,
                                        ignore_libpng_warning);
  if (libpng_.png != nullptr) libpng_.info = png_create_info_struct(libpng_.png);
  if (libpng_.info == nullptr) {
    error_message_ = "out of memory";
    fail();
  }
  if (setjmp(png_jmpbuf(libpng_.png))) fail();
  png_init_io(libpng_.png, file);
  // libpng's default limit of a million rows and columns is none of the
  // program's: a sheet or an enlarged picture may be larger.
  png_set_user_limits(libpng_.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  if (pixels == PngPixels::rgb) {
    png_set_IHDR(libpng_.png, libpng_.info, width_px, height_px, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  } else {
    png_set_IHDR(libpng_.png, libpng_.info, width_px, height_px, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const std::array<png_color, 16> palette = ega_palette();
    png_set_PLTE(libpng_.png, libpng_.info, palette.data(), static_cast<int>(palette.size()));
    // Indexed images compress best unfiltered, and zlib's default strategy
    // suits them best.
    png_set_filter(libpng_.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (compression == PngCompression::smallest) png_set_compression_level(libpng_.png, longest_search_level);
  }
  if (shape == PixelShape::ega) {
    png_set_pHYs(libpng_.png, libpng_.info, ega_pixels_across, ega_pixels_down, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(libpng_.png, libpng_.info);
  // Codes come one per byte; libpng packs two into each byte.
  if (pixels == PngPixels::ega_codes) png_set_packing(libpng_.png);
}

EgaPngWriter::LibpngState::~LibpngState() {
  if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
}

void EgaPngWriter::write_row(std::span<const std::uint8_t> row) {
  if (row.size() != row_bytes_) {
    error_message_ = "a row of the wrong width";
    fail();
  }
  if (setjmp(png_jmpbuf(libpng_.png))) fail();
  png_write_row(libpng_.png, row.data());
}

void EgaPngWriter::finish() {
  if (setjmp(png_jmpbuf(libpng_.png))) fail();
  png_write_end(libpng_.png, nullptr);
}

void EgaPngWriter::fail() { throw file_error(name_, "cannot write the PNG image: " + error_message_); }

}  // namespace egaview::egaarc
