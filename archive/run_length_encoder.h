// Encodes colour codes as the pixel stream of a kind-3 picture record.
// The format as a whole, with a worked example: docs/format.md.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace egaview {

// The shortest pixel stream that the decoder reads back as exactly these
// colour codes (0-15, in drawing order: row by row from the top-left corner)
// and that draws nothing after the last of them. A trailing half byte is
// padded with a zero low nibble. Throws std::invalid_argument for a code
// above 15.
std::vector<std::uint8_t> encode_pixel_stream(std::span<const std::uint8_t> codes);

}  // namespace egaview
