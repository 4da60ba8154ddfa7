#include "platform/screens/window_title.h"

#include <cstddef>
#include <cstdint>

namespace egaview {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at the start of bytes, or 0 when none
// starts there.
std::size_t utf8_sequence_length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return 0;  // a continuation byte, or a lead byte no code point has
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  // The shortest form only, no surrogates, nothing past Unicode's end.
  constexpr std::uint32_t least_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < least_of_length[length]) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  if (code_point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string as_utf8_title(std::string_view bytes) {
  std::string title;
  title.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      title += replacement_character;
      bytes.remove_prefix(1);
    } else {
      title += bytes.substr(0, length);
      bytes.remove_prefix(length);
    }
  }
  return title;
}

}  // namespace egaview
