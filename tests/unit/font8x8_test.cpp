/*
 * Checks the glyphs that glyph_for gives for all 256 byte values. The blank is empty, each other
 * printable ASCII character has a visible shape shared with no other, and the remaining bytes all
 * show one placeholder, which the tests obtain by asking for byte 0.
 */
#include "platform/services/font8x8.h"

#include <gtest/gtest.h>

#include <map>

namespace egaview {
namespace {

constexpr Glyph empty_glyph{};

bool is_printable(int c) { return c >= 32 && c <= 126; }

// Byte 0 is outside printable ASCII, so it shows the placeholder.
const Glyph& placeholder() { return glyph_for(0); }

TEST(Font8x8, BlankIsEmptyAndThePlaceholderIsVisible) {
  EXPECT_EQ(glyph_for(' '), empty_glyph);
  EXPECT_NE(placeholder(), empty_glyph);
}

TEST(Font8x8, EveryByteOutsidePrintableAsciiGivesThePlaceholder) {
  for (int c = 0; c < 256; ++c) {
    if (is_printable(c)) continue;
    EXPECT_EQ(glyph_for(static_cast<unsigned char>(c)), placeholder()) << "byte " << c;
  }
}

TEST(Font8x8, EveryPrintableCharacterHasAShapeOfItsOwn) {
  std::map<Glyph, int> character_of_glyph;
  // Starts at 33 because the blank, 32, is meant to be empty.
  for (int c = 33; c <= 126; ++c) {
    const Glyph& glyph = glyph_for(static_cast<unsigned char>(c));
    EXPECT_NE(glyph, empty_glyph) << "character '" << static_cast<char>(c) << "'";
    EXPECT_NE(glyph, placeholder()) << "character '" << static_cast<char>(c) << "'";
    // The map is keyed by shape, so a repeated glyph is not inserted and entry then points to the
    // earlier character, which the message names.
    const auto [entry, inserted] = character_of_glyph.emplace(glyph, c);
    EXPECT_TRUE(inserted) << "'" << static_cast<char>(c) << "' looks like '"
                          << static_cast<char>(entry->second) << "'";
  }
}

}  // namespace
}  // namespace egaview
