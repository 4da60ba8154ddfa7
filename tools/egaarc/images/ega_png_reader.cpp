#include "tools/egaarc/images/ega_png_reader.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/images/ega_colours.h"
#include "tools/egaarc/images/error_diffusion.h"
#include "tools/egaarc/images/libpng_messages.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

constexpr std::size_t png_signature_size = 8;
constexpr png_uint_32 largest_side = std::numeric_limits<std::int16_t>::max();
constexpr int adam7_passes = 7;
constexpr std::size_t rgb_bytes_per_pixel = 3;

// Deflate codes a copy of at most 258 bytes in no fewer than two bits, so
// compressed data inflates to at most 1032 times its size (and a few bytes).
constexpr std::int64_t most_inflated_bytes_per_byte = 1032;
constexpr std::int64_t inflation_slack_bytes = 258;

// The file as libpng reads it: in order from the signature on.
struct PngInput {
  const ArchiveFile& file;
  std::int64_t offset = 0;
  std::optional<CommandFailure> failure;

  // Fills bytes unless the file ends first or cannot be read (then failure).
  bool read(std::span<std::uint8_t> bytes) {
    if (offset + static_cast<std::int64_t>(bytes.size()) > file.size_bytes()) return false;
    try {
      file.read_at(offset, bytes);
    } catch (const CommandFailure& error) {
      failure = error;
      return false;
    }
    offset += static_cast<std::int64_t>(bytes.size());
    return true;
  }
};

void read_png_bytes(png_structp png, png_bytep data, std::size_t length) {
  if (!static_cast<PngInput*>(png_get_io_ptr(png))->read({data, length})) {
    png_error(png, "the file ends before the image does");
  }
}

struct LibpngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error_message;
  ~LibpngReadState() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// Each call into libpng that can fail has a function of its own that sets
// libpng's jump target, so that no C++ object is created between the target
// and libpng's jump back to it. They return false when libpng failed.

bool read_image_header(LibpngReadState& libpng, PngInput& input) {
  if (setjmp(png_jmpbuf(libpng.png))) return false;
  png_set_read_fn(libpng.png, &input, read_png_bytes);
  png_set_sig_bytes(libpng.png, png_signature_size);
  // libpng's default limit of a million rows and columns is not the
  // program's; its own limit is checked after the header.
  png_set_user_limits(libpng.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(libpng.png, libpng.info);
  return true;
}

// How the pixels of the rows libpng hands over are stored.
enum class SampleKind {
  palette_index,  // one byte, an index into the palette
  grey,           // one byte
  rgb,            // three bytes
};

struct SampleLayout {
  SampleKind kind = SampleKind::rgb;
  std::vector<Rgb> palette;

  std::size_t bytes_per_pixel() const { return kind == SampleKind::rgb ? rgb_bytes_per_pixel : 1; }

  // The sample bytes of pixel i of row as one number.
  std::uint32_t samples(const png_byte* row, std::size_t i) const {
    if (kind != SampleKind::rgb) return row[i];
    const png_byte* pixel = row + rgb_bytes_per_pixel * i;
    return (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
  }

  // The colour of pixel i of row; none for an index beyond the palette.
  std::optional<Rgb> colour(const png_byte* row, std::size_t i) const {
    switch (kind) {
      case SampleKind::palette_index:
        if (row[i] >= palette.size()) return std::nullopt;
        return palette[row[i]];
      case SampleKind::grey: return Rgb{row[i]} * 0x010101U;
      case SampleKind::rgb: break;
    }
    const png_byte* pixel = row + rgb_bytes_per_pixel * i;
    return (Rgb{pixel[0]} << 16) | (Rgb{pixel[1]} << 8) | pixel[2];
  }
};

// Asks libpng for rows of 8-bit samples as the layout says: palette indices
// as they are (so that an index beyond the palette can be told from a
// colour), grey and RGB without alpha. With deinterlacing, libpng combines
// the passes into whole rows; otherwise it hands over each pass's pixels.
enum class Deinterlacing { by_libpng, by_caller };

bool ask_for_samples(LibpngReadState& libpng, Deinterlacing deinterlacing, SampleLayout& layout) {
  if (setjmp(png_jmpbuf(libpng.png))) return false;
  const png_byte colour_type = png_get_color_type(libpng.png, libpng.info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    layout.kind = SampleKind::palette_index;
    png_colorp palette = nullptr;
    int palette_size = 0;
    if (png_get_PLTE(libpng.png, libpng.info, &palette, &palette_size) != 0) {
      for (int i = 0; i < palette_size; ++i) {
        layout.palette.push_back((Rgb{palette[i].red} << 16) | (Rgb{palette[i].green} << 8) |
                                 palette[i].blue);
      }
    }
    png_set_packing(libpng.png);
  } else {
    layout.kind = (colour_type & PNG_COLOR_MASK_COLOR) != 0 ? SampleKind::rgb : SampleKind::grey;
    png_set_expand_gray_1_2_4_to_8(libpng.png);
    png_set_scale_16(libpng.png);
    png_set_strip_alpha(libpng.png);
  }
  if (deinterlacing == Deinterlacing::by_libpng) png_set_interlace_handling(libpng.png);
  png_read_update_info(libpng.png, libpng.info);
  return true;
}

bool read_row(LibpngReadState& libpng, png_byte* row) {
  if (setjmp(png_jmpbuf(libpng.png))) return false;
  png_read_row(libpng.png, row, nullptr);
  return true;
}

// The bytes of filtered rows that the image's data must inflate to: each
// row of each pass its filter byte and its pixels.
std::int64_t filtered_image_bytes(png_uint_32 width, png_uint_32 height, unsigned bits_per_pixel,
                                  bool interlaced) {
  const auto pass_bytes = [&](png_uint_32 columns, png_uint_32 rows) -> std::int64_t {
    if (columns == 0 || rows == 0) return 0;
    const std::int64_t pixel_bytes = (std::int64_t{columns} * bits_per_pixel + 7) / 8;
    return std::int64_t{rows} * (1 + pixel_bytes);
  };
  if (!interlaced) return pass_bytes(width, height);
  std::int64_t total = 0;
  for (int pass = 0; pass < adam7_passes; ++pass) {
    total += pass_bytes(PNG_PASS_COLS(width, pass), PNG_PASS_ROWS(height, pass));
  }
  return total;
}

// The bytes of compressed image data: the lengths of the IDAT chunks, which
// follow one another, from the first one on, whose header libpng has read
// when the header of the image is known (so that first_data is where its
// data begins); no more than the file holds. libpng tells the length of
// only the chunk it is reading.
std::int64_t compressed_image_bytes(const ArchiveFile& file, std::int64_t first_data) {
  constexpr std::size_t chunk_header_bytes = 8;  // length, type
  constexpr std::size_t chunk_crc_bytes = 4;
  constexpr std::string_view image_data_type = "IDAT";
  std::int64_t total = 0;
  std::int64_t chunk = first_data - static_cast<std::int64_t>(chunk_header_bytes);
  std::array<std::uint8_t, chunk_header_bytes> header{};
  while (chunk + static_cast<std::int64_t>(chunk_header_bytes) <= file.size_bytes()) {
    file.read_at(chunk, header);
    if (std::string_view(reinterpret_cast<const char*>(header.data()) + 4, 4) != image_data_type) break;
    const std::int64_t length =
        (std::int64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    total += length;
    chunk += static_cast<std::int64_t>(chunk_header_bytes + chunk_crc_bytes) + length;
  }
  return std::min(total, file.size_bytes() - first_data);
}

// Maps the colours of a picture's pixels to colour codes and keeps the
// first problem in reading order (row by row), whatever order the pixels
// arrive in.
class ColourMapper {
 public:
  ColourMapper(const std::filesystem::path& file, ColourMatching matching)
      : file_(file), matching_(matching) {}

  // The code of pixel (x, y) of colour rgb; 0 when the colour is a problem.
  std::uint8_t code_of(Rgb rgb, int x, int y) {
    // Pictures repeat their colours; the last one is remembered.
    if (rgb == last_rgb_) return last_code_;
    const std::optional<std::uint8_t> exact = exact_ega_code(rgb);
    if (!exact && matching_ == ColourMatching::exact) {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "#%06X", static_cast<unsigned>(rgb));
      keep_problem(x, y,
                   std::string("has the colour ") + hex.data() +
                       ", which is none of the 16 EGA colours (--nearest maps it to the nearest one)");
      return 0;
    }
    last_rgb_ = rgb;
    last_code_ = exact ? *exact : nearest_ega_code(rgb);
    return last_code_;
  }

  // Pixel (x, y) has an index past the end of the palette: a problem
  // whatever the matching, since the index names no colour. Gives code 0.
  std::uint8_t index_past_palette(unsigned index, std::size_t palette_size, int x, int y) {
    keep_problem(x, y,
                 "has the palette index " + std::to_string(index) + ", past the end of the palette of " +
                     std::to_string(palette_size) + " colours");
    return 0;
  }

  // Throws the first problem kept, if any.
  void throw_first_problem() const {
    if (first_problem_) throw file_problem(file_, *first_problem_);
  }

 private:
  void keep_problem(int x, int y, const std::string& what) {
    if (first_problem_ && (y > first_y_ || (y == first_y_ && x > first_x_))) return;
    first_x_ = x;
    first_y_ = y;
    first_problem_ = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") " + what;
  }

  const std::filesystem::path& file_;
  ColourMatching matching_;
  Rgb last_rgb_ = std::numeric_limits<Rgb>::max();
  std::uint8_t last_code_ = 0;
  std::optional<std::string> first_problem_;
  int first_x_ = 0;
  int first_y_ = 0;
};

// The rows of a picture read from libpng, with what becomes of a failure.
class PngRows {
 public:
  PngRows(LibpngReadState& libpng, PngInput& input, const std::filesystem::path& file)
      : libpng_(libpng), input_(input), file_(file) {}

  void read(png_byte* row) {
    if (!read_row(libpng_, row)) fail();
  }

  [[noreturn]] void fail() const {
    if (input_.failure) throw *input_.failure;
    throw file_problem(file_, "cannot read the PNG image: " + libpng_.error_message);
  }

 private:
  LibpngReadState& libpng_;
  PngInput& input_;
  const std::filesystem::path& file_;
};

// Each pixel mapped to its code as it arrives, pass by pass: memory is the
// picture and one row.
void read_mapped(PngRows& rows, const SampleLayout& layout, bool interlaced, ColourMapper& mapper,
                 Picture& picture) {
  const auto width = static_cast<png_uint_32>(picture.width());
  const auto height = static_cast<png_uint_32>(picture.height());
  std::vector<png_byte> row(layout.bytes_per_pixel() * width);
  for (int pass = 0; pass < (interlaced ? adam7_passes : 1); ++pass) {
    const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const png_uint_32 pass_rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (columns == 0) continue;
    for (png_uint_32 pass_y = 0; pass_y < pass_rows; ++pass_y) {
      rows.read(row.data());
      const auto y = static_cast<int>(interlaced ? PNG_ROW_FROM_PASS_ROW(pass_y, pass) : pass_y);
      // Neighbours mostly share their samples, and so their code.
      std::uint32_t last_samples = std::numeric_limits<std::uint32_t>::max();
      std::uint8_t code = 0;
      for (png_uint_32 i = 0; i < columns; ++i) {
        const auto x = static_cast<int>(interlaced ? PNG_COL_FROM_PASS_COL(i, pass) : i);
        const std::uint32_t samples = layout.samples(row.data(), i);
        if (samples != last_samples) {
          last_samples = samples;
          const std::optional<Rgb> rgb = layout.colour(row.data(), i);
          code = rgb ? mapper.code_of(*rgb, x, y)
                     : mapper.index_past_palette(row[i], layout.palette.size(), x, y);
        }
        picture.plot_pixel(x, y, code);
      }
      // Row by row, the first problem is known once its row is read.
      if (!interlaced) mapper.throw_first_problem();
    }
  }
  mapper.throw_first_problem();
}

// Rows dithered in order, each as three bytes per pixel: an interlaced image
// is held whole (at its sample size) until its last pass.
void read_diffused(PngRows& rows, const SampleLayout& layout, bool interlaced, ColourMapper& mapper,
                   Picture& picture) {
  const auto width = static_cast<std::size_t>(picture.width());
  const auto height = static_cast<std::size_t>(picture.height());
  const std::size_t row_bytes = layout.bytes_per_pixel() * width;
  std::vector<png_byte> held(row_bytes * (interlaced ? height : 1));
  std::vector<png_byte> rgb_row(rgb_bytes_per_pixel * width);
  std::vector<std::uint8_t> codes(width);
  ErrorDiffusion diffusion(width);
  for (int pass = 0; pass < (interlaced ? adam7_passes : 1); ++pass) {
    for (std::size_t y = 0; y < height; ++y) {
      png_byte* row = held.data() + (interlaced ? row_bytes * y : 0);
      rows.read(row);
      if (interlaced && pass + 1 < adam7_passes) continue;
      for (std::size_t x = 0; x < width; ++x) {
        const std::optional<Rgb> rgb = layout.colour(row, x);
        if (!rgb) {
          mapper.index_past_palette(row[x], layout.palette.size(), static_cast<int>(x), static_cast<int>(y));
          mapper.throw_first_problem();
        }
        for (std::size_t channel = 0; channel < rgb_bytes_per_pixel; ++channel) {
          rgb_row[rgb_bytes_per_pixel * x + channel] = static_cast<png_byte>(*rgb >> (16 - 8 * channel));
        }
      }
      diffusion.next_row(rgb_row, codes);
      for (std::size_t x = 0; x < width; ++x)
        picture.plot_pixel(static_cast<int>(x), static_cast<int>(y), codes[x]);
    }
  }
}

}  // namespace

Picture read_ega_png(const std::filesystem::path& file, ColourMatching matching) {
  // Opened as archives are: a regular file where it lies, a stream read whole.
  const ArchiveFile opened(file);
  PngInput input{opened, 0, std::nullopt};
  std::array<png_byte, png_signature_size> signature{};
  if (!input.read(signature)) {
    if (input.failure) throw *input.failure;
    throw file_problem(file, "not a PNG image");
  }
  if (png_sig_cmp(signature.data(), 0, signature.size()) != 0) throw file_problem(file, "not a PNG image");

  LibpngReadState libpng;
  libpng.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &libpng.error_message, keep_libpng_error,
                                      ignore_libpng_warning);
  if (libpng.png != nullptr) libpng.info = png_create_info_struct(libpng.png);
  if (libpng.info == nullptr) throw file_error(file, "cannot read the PNG image: out of memory");
  PngRows rows(libpng, input, file);

  if (!read_image_header(libpng, input)) rows.fail();
  const png_uint_32 width = png_get_image_width(libpng.png, libpng.info);
  const png_uint_32 height = png_get_image_height(libpng.png, libpng.info);
  if (width > largest_side || height > largest_side) {
    throw file_problem(file, std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels; a picture is at most " + std::to_string(largest_side) +
                                 " pixels wide and high");
  }
  const bool interlaced = png_get_interlace_type(libpng.png, libpng.info) == PNG_INTERLACE_ADAM7;
  // Refused before any memory is taken for the pixels: a size that the
  // image's compressed data could not inflate to, however well compressed.
  const unsigned bits_per_pixel =
      unsigned{png_get_bit_depth(libpng.png, libpng.info)} * png_get_channels(libpng.png, libpng.info);
  const std::int64_t needed_bytes = filtered_image_bytes(width, height, bits_per_pixel, interlaced);
  const std::int64_t compressed_bytes = compressed_image_bytes(opened, input.offset);
  if (needed_bytes > most_inflated_bytes_per_byte * compressed_bytes + inflation_slack_bytes) {
    throw file_problem(file, "cannot read the PNG image: " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels need " + std::to_string(needed_bytes) +
                                 " bytes of image data, more than " + std::to_string(compressed_bytes) +
                                 " bytes of compressed data can hold");
  }

  const bool diffused = matching == ColourMatching::diffused;
  SampleLayout layout;
  const Deinterlacing deinterlacing =
      diffused && interlaced ? Deinterlacing::by_libpng : Deinterlacing::by_caller;
  if (!ask_for_samples(libpng, deinterlacing, layout)) rows.fail();
  // The picture's codes and, dithered, an interlaced image held whole.
  const std::int64_t held_bytes =
      diffused && interlaced
          ? std::int64_t{width} * height * static_cast<std::int64_t>(layout.bytes_per_pixel())
          : 0;
  refuse_unaddressable_memory(file, std::to_string(width) + " x " + std::to_string(height) + " pixels",
                              std::int64_t{width} * height + held_bytes);

  Picture picture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  ColourMapper mapper(file, matching);
  if (diffused) {
    read_diffused(rows, layout, interlaced, mapper, picture);
  } else {
    read_mapped(rows, layout, interlaced, mapper, picture);
  }
  return picture;
}

}  // namespace egaview::egaarc
