// Reads a PNG image (indexed, grey or RGB, any bit depth) as a picture in the
// 16 EGA colours.
#pragma once

#include <filesystem>

#include "archive/picture.h"

namespace egaview::egaarc {

// What becomes of a colour that is none of the 16 EGA colours.
enum class ColourMatching {
  exact,     // it is a problem in the file
  nearest,   // it becomes the nearest EGA colour
  diffused,  // every pixel is dithered to the EGA colours by error diffusion
};

// The picture in file. Transparency is ignored. A file that cannot be opened
// or read throws CommandFailure with exit code 2; one that is no PNG, is
// wider or taller than 32,767 pixels, or holds a colour outside the EGA
// palette under ColourMatching::exact throws it with exit code 1, naming the
// file (and the first such pixel).
Picture read_ega_png(const std::filesystem::path& file, ColourMatching matching);

}  // namespace egaview::egaarc
