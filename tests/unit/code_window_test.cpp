// Sixteen codes at once: the order of the nibbles, and the first code that
// equals the one before it.
#include "archive/code_window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace egaview {
namespace {

using Bytes = std::array<std::uint8_t, bytes_per_window>;

CodeWindow window_of(const Bytes& bytes) { return code_window(bytes); }

// Eight bytes whose sixteen nibbles are the hex digits of codes, in order.
Bytes bytes_of(const std::string& codes) {
  Bytes bytes{};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = std::stoi(codes.substr(i, 1), nullptr, 16);
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | (i % 2 == 0 ? code << 4 : code));
  }
  return bytes;
}

TEST(CodeWindow, TakesEachByteHighNibbleFirst) {
  const CodeWindow window = window_of({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
  for (int i = 0; i < codes_per_window; ++i) EXPECT_EQ(window.code(i), (i + 1) % 16) << i;
}

struct RepeatCase {
  std::string codes;
  int previous_code;
  int first_repeated;
};

TEST(CodeWindow, FindsTheFirstCodeEqualToTheOneBeforeIt) {
  const std::vector<RepeatCase> cases = {
      {"0123456789ABCDEF", -1, 16},  // no two neighbours equal
      {"0123456789ABCDEF", 0, 0},    // the first equals the code before the window
      {"1123456789ABCDEF", -1, 1},   // no code before the window: the first starts nothing
      {"F123456789ABCDEF", -1, 16},  // -1 is not 15
      {"01234566789ABCDE", 3, 7},    // the last of the first eight
      {"012345666789ABCD", 3, 7},    // three equal codes: the first pair counts
      {"0123456776543210", -1, 8},   // across the middle
      {"0123456789ABCDEE", -1, 15},  // the last code
      {"0101010101010101", 1, 16},   // alternating codes never repeat
      {"0000000000000000", -1, 1},
  };
  for (const RepeatCase& c : cases) {
    EXPECT_EQ(first_repeated_code(window_of(bytes_of(c.codes)), c.previous_code), c.first_repeated)
        << c.codes << " after " << c.previous_code;
  }
}

}  // namespace
}  // namespace egaview
