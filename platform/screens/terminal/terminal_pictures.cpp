/*
 * Turns a scaled picture, one palette code per pixel, into the byte string that draws it in one of
 * three ways: deflated RGB in base64 chunks, sixel bands, or coloured half blocks. Each encoder
 * starts from the placement's cell and returns its string, so writing it out is the caller's work.
 * All take their colours from ega_palette_rgb through the three channel helpers, and codes must
 * lie in 0-15, since they index that palette and the per-column arrays unchecked. The encoders
 * keep nothing between calls; the one lasting state is the table of 256-colour matches, filled at
 * first use.
 */
#include "platform/screens/terminal/terminal_pictures.h"

#include <zlib.h>

#include <array>
#include <cstdint>

namespace egaview {

namespace {

constexpr int colour_count = 16;

// kitty takes at most 4096 bytes of base64 per escape sequence.
constexpr std::size_t kitty_chunk_raw_bytes = 4096 / 4 * 3;

// A palette entry holds red in bits 16-23, green in bits 8-15 and blue in bits 0-7; the narrowing
// cast drops whatever lies above the wanted channel.
std::uint8_t red_of(int code) {
  return static_cast<std::uint8_t>(ega_palette_rgb[static_cast<std::size_t>(code)] >> 16);
}
std::uint8_t green_of(int code) {
  return static_cast<std::uint8_t>(ega_palette_rgb[static_cast<std::size_t>(code)] >> 8);
}
std::uint8_t blue_of(int code) {
  return static_cast<std::uint8_t>(ega_palette_rgb[static_cast<std::size_t>(code)]);
}

void move_cursor(std::string& out, const PicturePlacement& placement) {
  out += "\x1b[" + std::to_string(placement.row) + ";" + std::to_string(placement.column) + "H";
}

// Every three bytes become four characters of six bits each. Padding may stand only at the end of
// the joined data, which holds because each kitty chunk but the last is a multiple of three bytes
// long.
void append_base64(std::string& out, const std::uint8_t* bytes, std::size_t size) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t at = 0;
  for (; at + 3 <= size; at += 3) {
    const std::uint32_t group =
        std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    out += alphabet[group >> 18];
    out += alphabet[(group >> 12) & 63];
    out += alphabet[(group >> 6) & 63];
    out += alphabet[group & 63];
  }
  if (at == size) return;
  // One byte left gives two characters and "==", two give three and "=". A lone 0xFF becomes the
  // group 0xFF0000, written "/w==".
  const std::uint32_t group =
      std::uint32_t{bytes[at]} << 16 | (at + 1 < size ? std::uint32_t{bytes[at + 1]} << 8 : 0);
  out += alphabet[group >> 18];
  out += alphabet[(group >> 12) & 63];
  out += at + 1 < size ? alphabet[(group >> 6) & 63] : '=';
  out += '=';
}

// One sixel row of colour: the sixel characters of a band for one register,
// with runs of four or more given as a repeat count.
void append_sixel_run(std::string& out, char sixel, int count) {
  // "!4~" is shorter than "~~~~", while for three a repeat count would save nothing. A count of 0
  // appends nothing, which sixel_picture relies on for its first column.
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// Writes the parameters alone, without the introducer or the final m, so that symbol_picture can
// join both colours in one sequence.
void append_sgr_colour(std::string& out, bool foreground, int code, SymbolColours colours) {
  out += foreground ? "38" : "48";
  if (colours == SymbolColours::direct) {
    out += ";2;" + std::to_string(red_of(code)) + ";" + std::to_string(green_of(code)) + ";" +
           std::to_string(blue_of(code));
  } else {
    out += ";5;" + std::to_string(palette_256_index(code));
  }
}

}  // namespace

std::string kitty_picture(const ScaledPicture& picture, const PicturePlacement& placement) {
  std::vector<std::uint8_t> rgb(picture.codes.size() * 3);
  std::uint8_t* out_rgb = rgb.data();
  for (const std::uint8_t code : picture.codes) {
    *out_rgb++ = red_of(code);
    *out_rgb++ = green_of(code);
    *out_rgb++ = blue_of(code);
  }
  // A scaled EGA picture repeats its rows and runs its colours long: deflate
  // at its fastest level makes it a small part of its size (a twentieth for
  // typical art), which is what the terminal has to read.
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(rgb.size())));
  // Window bits of 15 give a zlib header and trailer, the format that o=z announces to kitty. All
  // input is handed over at once, and total_out then trims the buffer to the bytes written.
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  stream.next_in = rgb.data();
  stream.avail_in = static_cast<uInt>(rgb.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);

  std::string out;
  out.reserve(packed.size() / 3 * 4 + packed.size() / kitty_chunk_raw_bytes * 16 + 128);
  move_cursor(out, placement);
  for (std::size_t at = 0; at < packed.size(); at += kitty_chunk_raw_bytes) {
    const std::size_t size = std::min(kitty_chunk_raw_bytes, packed.size() - at);
    // m=1 says more chunks follow and m=0 ends the picture: 7000 packed bytes go out as 3072, 3072
    // and 856, the third with m=0.
    const bool last = at + size == packed.size();
    out += "\x1b_G";
    // Only the first chunk carries the picture's keys. The fixed i=1 and p=1 make a new picture
    // replace the last, and q=2 keeps the terminal from sending replies, which would arrive among
    // the keys typed.
    if (at == 0) {
      // C=1: the cursor stays, so a picture reaching the last row scrolls nothing.
      out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=" + std::to_string(picture.width) +
             ",v=" + std::to_string(picture.height) + ",X=" + std::to_string(placement.x_offset_px) +
             ",Y=" + std::to_string(placement.y_offset_px) + ",";
    }
    out += last ? "m=0;" : "m=1;";
    append_base64(out, packed.data() + at, size);
    out += "\x1b\\";
  }
  return out;
}

std::string sixel_picture(const ScaledPicture& picture, const PicturePlacement& placement) {
  std::string out;
  move_cursor(out, placement);
  // P2 = 1: pixels no register is drawn in keep what is under them; raster
  // attributes: square pixels and the image's size.
  out += "\x1bP0;1;0q\"1;1;" + std::to_string(picture.width) + ";" + std::to_string(picture.height);
  for (int code = 0; code < colour_count; ++code) {
    out += "#" + std::to_string(code) + ";2;" + std::to_string(sixel_percent(red_of(code))) + ";" +
           std::to_string(sixel_percent(green_of(code))) + ";" + std::to_string(sixel_percent(blue_of(code)));
  }
  const auto width = static_cast<std::size_t>(picture.width);
  // For each register, the six bits of each column of the band.
  std::vector<std::array<std::uint8_t, colour_count>> bits(width);
  // A band is six pixel rows. The last may be shorter: at height 1000 it starts at row 996 and has
  // four rows, its two lowest bits staying clear.
  for (int band_top = 0; band_top < picture.height; band_top += 6) {
    std::uint32_t registers_used = 0;
    for (std::array<std::uint8_t, colour_count>& column : bits) column.fill(0);
    for (int row = band_top; row < std::min(band_top + 6, picture.height); ++row) {
      const std::uint8_t* codes = &picture.codes[static_cast<std::size_t>(row) * width];
      const auto bit = static_cast<std::uint8_t>(1 << (row - band_top));
      for (std::size_t x = 0; x < width; ++x) {
        bits[x][codes[x]] |= bit;
        // Noting the registers seen lets the loop below skip colours absent from this band.
        registers_used |= 1u << codes[x];
      }
    }
    bool first_register = true;
    for (int code = 0; code < colour_count; ++code) {
      if (!(registers_used & (1u << code))) continue;
      if (!first_register) out += '$';  // back to the band's first column
      first_register = false;
      out += "#" + std::to_string(code);
      // Sixel characters run from '?' (no pixel) to '~' (all six), so 0 matches none, and the
      // first column starts a run after flushing an empty one.
      char run_sixel = 0;
      int run_count = 0;
      for (std::size_t x = 0; x < width; ++x) {
        // The top row is bit 0: a column with only its top two pixels set has bits 3 and gives
        // 'B'.
        const char sixel = static_cast<char>('?' + bits[x][static_cast<std::size_t>(code)]);
        if (sixel == run_sixel) {
          ++run_count;
          continue;
        }
        append_sixel_run(out, run_sixel, run_count);
        run_sixel = sixel;
        run_count = 1;
      }
      // Columns the register leaves empty up to the band's end need no sixels.
      if (run_sixel != '?') append_sixel_run(out, run_sixel, run_count);
    }
    out += '-';  // the next band
  }
  out += "\x1b\\";
  return out;
}

std::string symbol_picture(const ScaledPicture& picture, const PicturePlacement& placement,
                           SymbolColours colours) {
  static constexpr std::string_view upper_half_block = "\u2580";
  std::string out;
  // -1 equals no colour code, so the first cell sets both colours. Later cells, also across rows,
  // send only what changed, since moving the cursor leaves the colours as they are.
  int foreground = -1;
  int background = -1;
  for (int cell_row = 0; cell_row < picture.height / 2; ++cell_row) {
    out += "\x1b[" + std::to_string(placement.row + cell_row) + ";" + std::to_string(placement.column) + "H";
    for (int column = 0; column < picture.width; ++column) {
      const int upper = picture.at(column, cell_row * 2);
      const int lower = picture.at(column, cell_row * 2 + 1);
      if (upper != foreground || lower != background) {
        out += "\x1b[";
        if (upper != foreground) append_sgr_colour(out, true, upper, colours);
        if (upper != foreground && lower != background) out += ';';
        if (lower != background) append_sgr_colour(out, false, lower, colours);
        out += 'm';
        foreground = upper;
        background = lower;
      }
      out += upper_half_block;
    }
  }
  out += "\x1b[m";
  return out;
}

namespace {

// Picks the smallest squared RGB distance. The strict comparison keeps the lower index on a tie,
// so a cube colour wins over an equal grey. For 170, 170, 170 the cube's best is 145 (175 each,
// distance 75), but grey 248 (168 each, distance 12) beats it.
int nearest_palette_256_index(int colour_code) {
  // The palette's fixed colours: a 6 x 6 x 6 cube (16-231) and 24 greys (232-255).
  static constexpr int cube_levels[] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
  const int red = red_of(colour_code);
  const int green = green_of(colour_code);
  const int blue = blue_of(colour_code);
  const auto distance = [&](int r, int g, int b) {
    return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
  };
  int best_index = 16;
  int best_distance = distance(0, 0, 0);
  for (int index = 16; index < 256; ++index) {
    int r, g, b;
    if (index < 232) {
      // Cube indices are 16 + 36r + 6g + b: 145 leaves 129, which splits into levels 3, 3, 3.
      r = cube_levels[(index - 16) / 36];
      g = cube_levels[(index - 16) / 6 % 6];
      b = cube_levels[(index - 16) % 6];
    } else {
      r = g = b = 8 + (index - 232) * 10;
    }
    if (const int d = distance(r, g, b); d < best_distance) {
      best_index = index;
      best_distance = d;
    }
  }
  return best_index;
}

}  // namespace

int palette_256_index(int colour_code) {
  // The search over 240 colours runs once per code, at the first call; symbol_picture may ask at
  // every colour change, so later calls only look up.
  static const std::array<int, colour_count> indices = [] {
    std::array<int, colour_count> table{};
    for (int code = 0; code < colour_count; ++code)
      table[static_cast<std::size_t>(code)] = nearest_palette_256_index(code);
    return table;
  }();
  return indices[static_cast<std::size_t>(colour_code)];
}

}  // namespace egaview
