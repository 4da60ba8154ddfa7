/*
 * Reads a PNG file into a picture of EGA colour codes. The signature is checked first, then libpng
 * reads the header and is set to deliver 8-bit RGB rows whatever the image's type, and each
 * finished row is mapped to codes either pixel by pixel or by error diffusion. libpng reports
 * failure by a jump, which small wrapper functions turn into a false result; the reader then
 * throws with the message that the error callback stored. The file and the libpng structures are
 * released by destructors on each way out.
 */
#include "tools/egaarc/ega_png_reader.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tools/egaarc/command_failure.h"
#include "tools/egaarc/ega_colours.h"
#include "tools/egaarc/error_diffusion.h"

namespace egaview::egaarc {

namespace {

constexpr int png_signature_size = 8;
constexpr std::size_t rgb_bytes_per_pixel = 3;

// The error pointer is the error_message of the LibpngReadState given to png_create_read_struct,
// so that object must stay where it is while libpng is in use. libpng makes its jump after this
// returns, when the string is already assigned.
void keep_error_message(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
}

void ignore_warning(png_structp, png_const_charp) {}

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path) : stream_(std::fopen(path.c_str(), "rb")) {
    // A throw from the constructor means the destructor does not run, so fclose never gets a null
    // stream.
    if (stream_ == nullptr) throw system_file_error(path, "cannot open", errno);
  }
  ~OpenFile() { std::fclose(stream_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_;
};

struct LibpngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error_message;
  ~LibpngReadState() {
    // The info structure may be missing when its creation failed, and libpng then takes a null
    // pointer in its place.
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// Each call into libpng that can fail has a function of its own that sets
// libpng's jump target, so that no C++ object is created between the target
// and libpng's jump back to it. They return false when libpng failed.

bool read_image_header(LibpngReadState& libpng, std::FILE* stream) {
  // A jump target is valid only while the function that called setjmp is still running, so each
  // wrapper sets it anew.
  if (setjmp(png_jmpbuf(libpng.png))) return false;
  png_init_io(libpng.png, stream);
  // The caller has already consumed the 8 signature bytes; without this libpng would look for them
  // in the bytes that follow and reject the image.
  png_set_sig_bytes(libpng.png, png_signature_size);
  png_read_info(libpng.png, libpng.info);
  return true;
}

// Whatever the image's type, libpng is to hand over 8-bit RGB rows. Sets
// passes to the number of passes over the rows.
bool ask_for_rgb_rows(LibpngReadState& libpng, int& passes) {
  if (setjmp(png_jmpbuf(libpng.png))) return false;
  // Expands palette and low-depth grey images to 8 bits and transparency to an alpha channel.
  // Alpha is then dropped, not blended, so a transparent pixel keeps its stored colour. These
  // requests must precede png_read_update_info, which puts them into effect.
  png_set_expand(libpng.png);
  png_set_scale_16(libpng.png);
  png_set_gray_to_rgb(libpng.png);
  png_set_strip_alpha(libpng.png);
  passes = png_set_interlace_handling(libpng.png);
  png_read_update_info(libpng.png, libpng.info);
  return true;
}

bool read_row(LibpngReadState& libpng, png_byte* row) {
  if (setjmp(png_jmpbuf(libpng.png))) return false;
  // In an interlaced image a pass supplies some of the row's pixels and leaves the others, so row
  // must be the same buffer, with its contents kept, in each pass.
  png_read_row(libpng.png, row, nullptr);
  return true;
}

// Maps the colours of a picture's rows to colour codes.
class ColourMapper {
 public:
  ColourMapper(const std::filesystem::path& file, ColourMatching matching)
      : file_(file), matching_(matching) {}

  std::uint8_t code_of(Rgb rgb, int x, int y) {
    // Pictures repeat their colours; the last one is remembered.
    if (rgb == last_rgb_) return last_code_;
    const std::optional<std::uint8_t> exact = exact_ega_code(rgb);
    if (!exact && matching_ == ColourMatching::exact) {
      // Room for '#', six hex digits and the terminating zero.
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "#%06X", static_cast<unsigned>(rgb));
      throw file_problem(
          file_, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has the colour " + hex.data() +
                     ", which is none of the 16 EGA colours (--nearest maps it to the nearest one)");
    }
    last_rgb_ = rgb;
    last_code_ = exact ? *exact : nearest_ega_code(rgb);
    return last_code_;
  }

 private:
  const std::filesystem::path& file_;
  ColourMatching matching_;
  // Lies outside the 24-bit colours, so the first pixel cannot match a colour that was never
  // looked up.
  Rgb last_rgb_ = std::numeric_limits<Rgb>::max();
  std::uint8_t last_code_ = 0;
};

}  // namespace

Picture read_ega_png(const std::filesystem::path& file, ColourMatching matching) {
  OpenFile input(file);
  std::array<png_byte, png_signature_size> signature{};
  // A file shorter than the signature also ends here; ferror tells a failed read from a file that
  // is merely too short.
  if (std::fread(signature.data(), 1, signature.size(), input.stream()) != signature.size() ||
      png_sig_cmp(signature.data(), 0, signature.size()) != 0) {
    if (std::ferror(input.stream())) throw system_file_error(file, "cannot read", errno);
    throw file_problem(file, "not a PNG image");
  }

  LibpngReadState libpng;
  libpng.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &libpng.error_message, keep_error_message,
                                      ignore_warning);
  if (libpng.png != nullptr) libpng.info = png_create_info_struct(libpng.png);
  // info stays null when either structure could not be created, so one test covers both.
  if (libpng.info == nullptr) throw file_error(file, "cannot read the PNG image: out of memory");
  const auto broken = [&] {
    return file_problem(file, "cannot read the PNG image: " + libpng.error_message);
  };

  if (!read_image_header(libpng, input.stream())) throw broken();
  const png_uint_32 width = png_get_image_width(libpng.png, libpng.info);
  const png_uint_32 height = png_get_image_height(libpng.png, libpng.info);
  // Picture takes 16-bit signed sides; this limit of 32767 keeps the casts below from changing a
  // value.
  constexpr png_uint_32 largest_side = std::numeric_limits<std::int16_t>::max();
  if (width > largest_side || height > largest_side) {
    throw file_problem(file, std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels; a picture is at most " + std::to_string(largest_side) +
                                 " pixels wide and high");
  }
  int passes = 1;
  if (!ask_for_rgb_rows(libpng, passes)) throw broken();

  // An interlaced image arrives in several passes over all its rows, which
  // must then be held whole; otherwise one row is enough.
  const std::size_t row_bytes = rgb_bytes_per_pixel * width;
  const std::size_t held_rows = passes > 1 ? height : 1;
  std::vector<png_byte> rows(row_bytes * held_rows);
  Picture picture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  ColourMapper mapper(file, matching);
  ErrorDiffusion diffusion(matching == ColourMatching::diffused ? width : 0);
  std::vector<std::uint8_t> diffused_codes(matching == ColourMatching::diffused ? width : 0);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_byte* row = rows.data() + (passes > 1 ? row_bytes * y : 0);
      if (!read_row(libpng, row)) throw broken();
      // Earlier passes must still be read to fill the rows, but the pixels are complete only in
      // the last one. An image without interlacing has one pass and is mapped at once.
      if (pass + 1 < passes) continue;
      if (matching == ColourMatching::diffused) {
        // Takes the rows from top to bottom, each once, and bypasses the mapper, so no colour is
        // refused in this mode.
        diffusion.next_row({row, row_bytes}, diffused_codes);
        for (png_uint_32 x = 0; x < width; ++x)
          picture.plot_pixel(static_cast<int>(x), static_cast<int>(y), diffused_codes[x]);
        continue;
      }
      for (png_uint_32 x = 0; x < width; ++x) {
        const png_byte* pixel = row + rgb_bytes_per_pixel * x;
        // Packs the bytes with red highest: AA, 55, 00 becomes 0xAA5500.
        const Rgb rgb = (Rgb{pixel[0]} << 16) | (Rgb{pixel[1]} << 8) | pixel[2];
        picture.plot_pixel(static_cast<int>(x), static_cast<int>(y),
                           mapper.code_of(rgb, static_cast<int>(x), static_cast<int>(y)));
      }
    }
  }
  return picture;
}

}  // namespace egaview::egaarc
