// Sixteen colour codes of a pixel stream at once: the nibbles of eight bytes
// in drawing order, and which of them is the first to equal the code before
// it. The decoder draws the codes before that one without looking at each.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace egaview {

inline constexpr int codes_per_window = 16;
inline constexpr int bytes_per_window = codes_per_window / 2;

// Sixteen bytes, or two 64-bit words, as one value: GCC and Clang compile
// the operations on them to vector instructions.
using CodeBytes = std::uint8_t __attribute__((vector_size(16)));
using CodeWords = std::uint64_t __attribute__((vector_size(16)));

// Codes move along a window by shifting its two words.
static_assert(std::endian::native == std::endian::little, "a window's first code is the low byte of a word");

struct CodeWindow {
  CodeBytes codes;  // in drawing order

  std::uint8_t code(int index) const { return codes[index]; }
};

// The codes of eight bytes: each byte's high nibble, then its low nibble.
inline CodeWindow code_window(std::span<const std::uint8_t, bytes_per_window> bytes) {
  constexpr std::uint64_t low_nibbles = 0x0F0F'0F0F'0F0F'0F0Full;
  std::uint64_t packed = 0;
  std::memcpy(&packed, bytes.data(), bytes_per_window);
  const CodeWords words{packed, 0};
  const auto high = reinterpret_cast<CodeBytes>((words >> 4) & low_nibbles);
  const auto low = reinterpret_cast<CodeBytes>(words & low_nibbles);
  return {__builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23)};
}

// The index of the first code of the window equal to the code before it,
// where the code before the first one is previous_code (-1 for none, which no
// code equals); codes_per_window when no code is.
inline int first_repeated_code(const CodeWindow& window, int previous_code) {
  const auto words = reinterpret_cast<CodeWords>(window.codes);
  // Each code's predecessor at its place; none of the codes 0 to 15 is 0xFF.
  const std::uint64_t before_first = static_cast<std::uint8_t>(previous_code);
  const CodeWords before = (words << 8) | CodeWords{before_first, words[0] >> 56};
  const auto equal = reinterpret_cast<CodeWords>(window.codes == reinterpret_cast<CodeBytes>(before));
  if (equal[0] != 0) return std::countr_zero(equal[0]) / 8;
  if (equal[1] != 0) return 8 + std::countr_zero(equal[1]) / 8;
  return codes_per_window;
}

}  // namespace egaview
