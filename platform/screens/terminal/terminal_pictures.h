// The bytes that show a scaled picture in a terminal, one encoder per
// protocol: kitty's graphics protocol (RGB pixels, deflated), sixel (the 16 EGA colours
// as colour registers) and coloured symbols (each cell an upper half block,
// its foreground the upper pixel and its background the lower one). Each
// first moves the cursor to the placement's cell; none dithers. Pure.
#pragma once

#include <string>
#include <string_view>

#include "platform/screens/terminal/terminal_picture_layout.h"

namespace egaview {

// kitty: the picture is image 1, sent as RGB pixels, deflated (zlib), in
// base64 chunks; sending it again replaces the picture shown. The cursor
// does not move.
std::string kitty_picture(const ScaledPicture& picture, const PicturePlacement& placement);

// Deletes kitty's image 1 and frees its data; quietly, also when there is none.
inline constexpr std::string_view kitty_picture_deletion = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

// sixel: registers 0-15 hold the EGA colours in whole percent, and every
// pixel is drawn in its register (pixels left out stay as they are).
std::string sixel_picture(const ScaledPicture& picture, const PicturePlacement& placement);

enum class SymbolColours {
  direct,       // 24-bit SGR colours: the EGA colours exactly
  palette_256,  // the nearest of the 256-colour palette's fixed colours (16-255)
};

// Symbols: picture.width cells by picture.height / 2 rows from the
// placement's cell; the colours are reset after it.
std::string symbol_picture(const ScaledPicture& picture, const PicturePlacement& placement,
                           SymbolColours colours);

// The 256-colour palette index that shows EGA colour code.
int palette_256_index(int colour_code);

// A sixel colour channel: 0-255 as the whole percent nearest to it.
constexpr int sixel_percent(int channel) { return (channel * 100 + 127) / 255; }

}  // namespace egaview
