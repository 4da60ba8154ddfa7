// A PNG image of colour codes in the 16 EGA colours (8 bits a pixel, indexed
// by the EGA palette), written by the project's own code without libpng:
// the build draws its icons with it on any machine, the web build's among
// them, where libpng is not to be had. Its one deflate block takes the fixed
// codes and finds only the repeats that drawn images are made of (a run of
// one colour, the row above), which makes under a kilobyte of an icon;
// egaarc's writer (libpng) serves every other image.
#pragma once

#include <cstdint>
#include <vector>

namespace egaview {

// The PNG file of a width_px x height_px image, codes row by row (0-15);
// width_px at most 32,767, the farthest a match reaches back.
std::vector<std::uint8_t> indexed_png(int width_px, int height_px, const std::vector<std::uint8_t>& codes);

}  // namespace egaview
