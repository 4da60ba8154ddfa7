// A picture as a Windows BMP file with 4 bits per pixel, run-length coded
// (BI_RLE4) over the 16 EGA colours: the same pixels in a common format that
// other programs decode, for comparing their decoders with ours.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/picture.h"

namespace egaview {

// The whole file: file header, BITMAPINFOHEADER, the EGA palette, then the
// rows from the bottom up, each ended by an end-of-line escape and the last
// by the end-of-bitmap escape.
std::vector<std::uint8_t> rle4_bmp_bytes(const Picture& picture);

}  // namespace egaview
