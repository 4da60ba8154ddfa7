// The 16 EGA colours of the viewer's default palette, matched against the
// colours of ordinary pictures.
#pragma once

#include <cstdint>
#include <optional>

namespace egaview::egaarc {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// The colour code whose EGA colour is exactly rgb.
std::optional<std::uint8_t> exact_ega_code(Rgb rgb);

// The colour code whose EGA colour is nearest to rgb (by the sum of the
// squared differences of red, green and blue); the lower code on a tie.
std::uint8_t nearest_ega_code(Rgb rgb);

}  // namespace egaview::egaarc
