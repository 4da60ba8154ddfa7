// Each encoder on a tiny picture, decoded back: kitty's chunks and RGB
// pixels, sixel's registers and bands, the symbols' colours per cell.
#include "platform/screens/terminal/terminal_pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

namespace egaview {
namespace {

ScaledPicture picture(int width, int height, std::vector<std::uint8_t> codes) {
  return {width, height, std::move(codes)};
}

// Gathers six bits a character and gives out a byte whenever eight or more are waiting, so "AAEC"
// (0, 0, 4, 2) becomes 0, 1, 2. Decoding ends at the first '='; the bits left over by then are
// padding and are dropped.
std::vector<std::uint8_t> from_base64(std::string_view text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Bits already given out are still above these eight; the cast cuts them off.
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return bytes;
}

// The size must be the exact length expected: data that inflates to more fails in uncompress for
// want of room, and data that inflates to less fails the check of the length.
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& packed, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  uLongf length = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(bytes.data(), &length, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(length, size);
  return bytes;
}

// The escape sequences ESC _ ... ESC \ of bytes, without their frame.
std::vector<std::string> kitty_commands(const std::string& bytes) {
  std::vector<std::string> commands;
  for (std::size_t at = bytes.find("\x1b_G"); at != std::string::npos; at = bytes.find("\x1b_G", at + 1)) {
    const std::size_t end = bytes.find("\x1b\\", at);
    // Three bytes of introducer are skipped, the G among them, so each command starts with its
    // first key.
    commands.push_back(bytes.substr(at + 3, end - at - 3));
  }
  return commands;
}

TEST(KittyPicture, SendsEveryPixelsRgbDeflatedInChunks) {
  // 2 x 1 pixels in one chunk, and 1200 x 8 pixels of noise in several.
  const std::string small = kitty_picture(picture(2, 1, {1, 14}), {3, 5, 4, 7, 2, 1});
  EXPECT_TRUE(small.starts_with("\x1b[3;5H"));
  const std::vector<std::string> commands = kitty_commands(small);
  ASSERT_EQ(commands.size(), 1u);
  // The picture gives s and v, the placement's pixel offsets 4 and 7 give X and Y, and its row and
  // column went into the cursor move before. m=0 says that no chunk follows.
  const std::string keys = "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=2,v=1,X=4,Y=7,m=0;";
  ASSERT_TRUE(commands[0].starts_with(keys));
  // Two pixels of three bytes: codes 1 and 14 as 00 00 AA and FF FF 55.
  EXPECT_EQ(inflated(from_base64(commands[0].substr(keys.size())), 6),
            (std::vector<std::uint8_t>{0, 0, 0xAA, 0xFF, 0xFF, 0x55}));

  std::vector<std::uint8_t> codes(1200 * 8);
  // A fixed seed gives the same noise on every run. The top four bits make a code from 0 to 15;
  // 9600 such codes hold about 4800 bytes of information, some 6400 base64 characters, so
  // deflating cannot bring them down to one chunk of 4096.
  std::uint32_t noise = 1;
  for (std::uint8_t& code : codes) {
    noise = noise * 1103515245 + 12345;
    code = static_cast<std::uint8_t>(noise >> 28);
  }
  const std::vector<std::string> chunks =
      kitty_commands(kitty_picture(picture(1200, 8, codes), {1, 1, 0, 0, 1200, 8}));
  ASSERT_GE(chunks.size(), 2u);
  std::vector<std::uint8_t> packed;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::string payload = chunks[i].substr(chunks[i].find(';') + 1);
    const bool last = i + 1 == chunks.size();
    EXPECT_TRUE(chunks[i].substr(0, chunks[i].find(';')).ends_with(last ? "m=0" : "m=1")) << i;
    if (!last) {
      // 4096 is a multiple of four, so every full chunk is whole base64 groups and can be decoded
      // by itself, to 3072 bytes.
      EXPECT_EQ(payload.size(), 4096u) << i;
    }
    if (i > 0) {
      // The picture's keys are in the first chunk alone; the others begin with m.
      EXPECT_TRUE(chunks[i].starts_with("m=")) << i;
    }
    const std::vector<std::uint8_t> part = from_base64(payload);
    packed.insert(packed.end(), part.begin(), part.end());
  }
  // The chunks are pieces of one deflated stream, so it can be inflated only once they are all
  // joined.
  const std::vector<std::uint8_t> rgb = inflated(packed, codes.size() * 3);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::uint32_t colour = ega_palette_rgb[codes[i]];
    EXPECT_EQ((std::uint32_t{rgb[3 * i]} << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]), colour) << i;
  }
}

// Decodes a sixel image of the form this program writes into the register
// of each pixel (-1 where none was drawn) and the registers' colours.
struct DecodedSixel {
  int width = 0;
  int height = 0;
  std::map<int, std::array<int, 3>> registers;
  std::vector<int> pixels;
};

// Walks through the image as a terminal would, keeping the column, the top row of the band and the
// selected register. Positions outside the image and pixels drawn twice are reported as failures.
DecodedSixel decode_sixel(const std::string& bytes) {
  DecodedSixel image;
  std::size_t at = bytes.find("\x1bP0;1;0q\"1;1;");
  EXPECT_NE(at, std::string::npos);
  // The introducer searched for is 13 bytes long; the width follows it.
  at += 13;
  // Reads the decimal number at the current position and moves past its last digit, leaving the
  // separator to the caller.
  const auto number = [&] {
    std::size_t used = 0;
    const int value = std::stoi(bytes.substr(at), &used);
    at += used;
    return value;
  };
  image.width = number();
  ++at;
  image.height = number();
  image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
  int x = 0;
  int band_top = 0;
  int current = 0;
  while (bytes.compare(at, 2, "\x1b\\") != 0) {
    const char c = bytes[at];
    if (c == '#') {
      ++at;
      current = number();
      // "#5" alone selects register 5; "#5;2;67;0;67" also defines it, the 2 meaning that red,
      // green and blue follow in percent.
      if (bytes[at] == ';') {
        ++at;
        EXPECT_EQ(number(), 2);
        std::array<int, 3> rgb{};
        for (int& channel : rgb) {
          ++at;
          channel = number();
        }
        image.registers[current] = rgb;
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++at;
      repeat = number();
    }
    const char sixel = bytes[at++];
    // '$' goes back to the left edge of the same band, so that another colour can fill its gaps;
    // '-' goes on to the next six rows.
    if (sixel == '$') {
      x = 0;
    } else if (sixel == '-') {
      x = 0;
      band_top += 6;
    } else {
      EXPECT_GE(sixel, '?');
      EXPECT_LE(sixel, '~');
      for (int i = 0; i < repeat; ++i, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          // The character less '?' is six bits, the lowest for the top row: 'G' is 8, the fourth
          // row of the band alone.
          if (!((sixel - '?') & (1 << bit))) continue;
          const int y = band_top + bit;
          EXPECT_LT(y, image.height);
          EXPECT_LT(x, image.width);
          int& pixel = image.pixels[static_cast<std::size_t>(y * image.width + x)];
          EXPECT_EQ(pixel, -1) << "drawn twice at " << x << ", " << y;
          pixel = current;
        }
      }
    }
  }
  return image;
}

TEST(SixelPicture, EveryPixelInTheRegisterOfItsColour) {
  // 7 x 8: two bands, the second half empty; runs long enough to repeat.
  std::vector<std::uint8_t> codes(56);
  // Rows 0 to 3 are plain 0, 5, 10 and 15; rows 4 to 7 have 15 in five columns and 6 in the last
  // two.
  for (std::size_t i = 0; i < codes.size(); ++i)
    codes[i] = static_cast<std::uint8_t>(i < 28 ? i / 7 * 5 % 16 : (i % 7 < 5 ? 15 : 6));
  const std::string bytes = sixel_picture(picture(7, 8, codes), {2, 9, 0, 0, 7, 8});
  EXPECT_TRUE(bytes.starts_with("\x1b[2;9H"));
  const DecodedSixel image = decode_sixel(bytes);
  EXPECT_EQ(image.width, 7);
  EXPECT_EQ(image.height, 8);
  // All 16 registers are defined, though the picture has only five colours.
  ASSERT_EQ(image.registers.size(), 16u);
  for (const auto& [code, rgb] : image.registers) {
    const std::uint32_t colour = ega_palette_rgb[static_cast<std::size_t>(code)];
    const int expected[] = {static_cast<int>(colour >> 16), static_cast<int>(colour >> 8 & 255),
                            static_cast<int>(colour & 255)};
    for (int channel = 0; channel < 3; ++channel) {
      // Whole percent, shown as percent * 255 / 100: within 3 of the colour.
      EXPECT_LE(std::abs(rgb[static_cast<std::size_t>(channel)] * 255 / 100 - expected[channel]), 3) << code;
    }
  }
  // 170 of 255 is 66.7 percent and 85 is 33.3, rounded to the nearest whole percent.
  EXPECT_EQ(image.registers.at(5), (std::array<int, 3>{67, 0, 67}));
  EXPECT_EQ(image.registers.at(8), (std::array<int, 3>{33, 33, 33}));
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(image.pixels[i], codes[i]) << i;
  // Colour 15 fills the first five columns of rows 3-7: repeated sixels.
  EXPECT_NE(bytes.find("#15!5wGG"), std::string::npos);
  // In the first band, rows 3 to 5 are bits 8 + 16 + 32 = 56, 'w', and row 3 alone is 'G'. In the
  // second, rows 6 and 7 are 1 + 2 = 3, 'B'.
  EXPECT_NE(bytes.find("#15!5B"), std::string::npos);
}

// The colours of each cell the symbols draw: (foreground, background) SGR
// parameters after each upper half block, cursor moves kept apart.
std::vector<std::string> symbol_cells(const std::string& bytes) {
  std::vector<std::string> cells;
  // Colours hold from cell to cell until they are changed, as in a terminal; "?" means none set
  // since the start or the last reset.
  std::string foreground = "?", background = "?";
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.compare(at, 3, "\u2580") == 0) {
      cells.push_back(foreground + "/" + background);
      at += 3;
      continue;
    }
    EXPECT_EQ(bytes.compare(at, 2, "\x1b["), 0) << at;
    const std::size_t end = bytes.find_first_of("Hm", at);
    const std::string parameters = bytes.substr(at + 2, end - at - 2);
    if (bytes[end] == 'H') {
      cells.push_back("@" + parameters);
    } else {
      // 38;... and 48;... groups of 3 (;5;n) or 5 (;2;r;g;b) numbers.
      std::vector<std::string> parts;
      std::size_t start = 0;
      for (std::size_t i = 0; i <= parameters.size(); ++i) {
        if (i == parameters.size() || parameters[i] == ';') {
          parts.push_back(parameters.substr(start, i - start));
          start = i + 1;
        }
      }
      for (std::size_t i = 0; i < parts.size();) {
        // ESC [ m has no parameters, which splits into one empty part: the reset of both colours.
        if (parts[i].empty()) {
          foreground = background = "?";
          ++i;
          continue;
        }
        const std::size_t length = parts[i + 1] == "2" ? 5 : 3;
        std::string value;
        // Skips the 38 or 48 and the mode: 38;5;19 gives "19", 38;2;0;0;170 gives "0,0,170".
        for (std::size_t k = 2; k < length; ++k) value += (k > 2 ? "," : "") + parts[i + k];
        (parts[i] == "38" ? foreground : background) = value;
        i += length;
      }
    }
    at = end + 1;
  }
  return cells;
}

TEST(SymbolPicture, EachCellShowsItsUpperAndLowerPixel) {
  // 3 x 4 pixels: two rows of three cells.
  const ScaledPicture tiny = picture(3, 4, {1, 1, 4, 0, 0, 4, 14, 15, 6, 14, 8, 6});
  const std::vector<std::string> direct =
      symbol_cells(symbol_picture(tiny, {5, 10, 0, 0, 3, 4}, SymbolColours::direct));
  // The first cell has code 1 from row 0 as foreground and code 0 from row 1 as background. Each
  // row of cells starts with its own cursor move, back at column 10.
  EXPECT_EQ(direct,
            (std::vector<std::string>{"@5;10", "0,0,170/0,0,0", "0,0,170/0,0,0", "170,0,0/170,0,0", "@6;10",
                                      "255,255,85/255,255,85", "255,255,255/85,85,85", "170,85,0/170,85,0"}));
  const std::vector<std::string> palette =
      symbol_cells(symbol_picture(tiny, {1, 1, 0, 0, 3, 4}, SymbolColours::palette_256));
  EXPECT_EQ(palette, (std::vector<std::string>{"@1;1", "19/16", "19/16", "124/124", "@2;1", "227/227",
                                               "231/240", "130/130"}));
  // The closing reset keeps the last cell's colours from reaching later output.
  EXPECT_TRUE(symbol_picture(tiny, {1, 1, 0, 0, 3, 4}, SymbolColours::direct).ends_with("\x1b[m"));
}

TEST(SymbolPicture, ThePalette256ColoursAreTheNearestFixedOnes) {
  // Black, blue, brown, grey and white onto the cube and the grey ramp.
  EXPECT_EQ(palette_256_index(0), 16);
  // Cube colours are 16 + 36 r + 6 g + b with levels 0 to 5: blue is 16 + 3, and brown below is 16
  // + 108 + 6 = 130.
  EXPECT_EQ(palette_256_index(1), 19);    // 00 00 af
  EXPECT_EQ(palette_256_index(6), 130);   // af 5f 00
  // For AA AA AA the ramp's a8 is 2 away and the cube's af is 5, so the ramp wins.
  EXPECT_EQ(palette_256_index(7), 248);   // a8 a8 a8
  EXPECT_EQ(palette_256_index(8), 240);   // 58 58 58
  EXPECT_EQ(palette_256_index(15), 231);  // ff ff ff
}

}  // namespace
}  // namespace egaview
