#include "platform/screens/wayland/shm_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace egaview {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

Bytes in_memory(std::uint32_t word) {
  Bytes bytes;
  std::memcpy(bytes.data(), &word, bytes.size());
  return bytes;
}

// wl_shm's XRGB8888 is little-endian on every host: blue, green, red, then
// the unused byte (0xFF, opaque), in memory. A word packed in the host's
// order would put red first on a big-endian host.
TEST(WaylandShmPixelsTest, EachEgaColourIsBlueGreenRedUnusedInMemory) {
  const std::array<Bytes, 16> expected = {{
      {0x00, 0x00, 0x00, 0xFF},
      {0xAA, 0x00, 0x00, 0xFF},
      {0x00, 0xAA, 0x00, 0xFF},
      {0xAA, 0xAA, 0x00, 0xFF},
      {0x00, 0x00, 0xAA, 0xFF},
      {0xAA, 0x00, 0xAA, 0xFF},
      {0x00, 0x55, 0xAA, 0xFF},
      {0xAA, 0xAA, 0xAA, 0xFF},
      {0x55, 0x55, 0x55, 0xFF},
      {0xFF, 0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55, 0xFF},
      {0x55, 0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0xFF, 0xFF},
      {0x55, 0xFF, 0xFF, 0xFF},
      {0xFF, 0xFF, 0xFF, 0xFF},
  }};
  const OutputPalette palette = xrgb8888_palette();
  for (std::size_t code = 0; code < expected.size(); ++code) {
    EXPECT_EQ(in_memory(palette[code]), expected[code]) << "colour " << code;
  }
}

// The word for each byte order, so that a big-endian host's packing is
// checked on a little-endian one too.
TEST(WaylandShmPixelsTest, TheWordFollowsTheHostsByteOrder) {
  struct Case {
    std::uint32_t rgb;
    std::uint32_t little;
    std::uint32_t big;
  };
  for (const Case& c : {Case{0x123456, 0xFF12'3456, 0x5634'12FF}, Case{0x0000AA, 0xFF00'00AA, 0xAA00'00FF},
                        Case{0xAA5500, 0xFFAA'5500, 0x0055'AAFF}, Case{0xFFFFFF, 0xFFFF'FFFF, 0xFFFF'FFFF},
                        // The unused byte is 0xFF whatever the input holds there.
                        Case{0x0100'0001, 0xFF00'0001, 0x0100'00FF}}) {
    EXPECT_EQ(xrgb8888_word(c.rgb, std::endian::little), c.little) << std::hex << c.rgb;
    EXPECT_EQ(xrgb8888_word(c.rgb, std::endian::big), c.big) << std::hex << c.rgb;
    const Bytes bytes = in_memory(xrgb8888_word(c.rgb));
    EXPECT_EQ(bytes, (Bytes{static_cast<std::uint8_t>(c.rgb), static_cast<std::uint8_t>(c.rgb >> 8),
                            static_cast<std::uint8_t>(c.rgb >> 16), 0xFF}))
        << std::hex << c.rgb;
  }
}

}  // namespace
}  // namespace egaview
