/*
 * Turns arbitrary bytes into one-line text, for the shell or for JSON. Both forms walk the text
 * with printable_sequence_length, which gives the size of the next character to copy whole, or 0
 * when bytes must be escaped. quoted_text first scans the whole text, since a single unprintable
 * byte changes the quoting of all of it, while json_string decides piece by piece.
 */
#include "tools/egaarc/reports/quoted_text.h"

#include <array>
#include <cstdint>

namespace egaview::egaarc {

namespace {

// The length of the valid UTF-8 sequence at the start of text that encodes
// a printable character, or 0 for a control character or invalid UTF-8
// (overlong forms, surrogates, code points past U+10FFFF, cut sequences).
std::size_t printable_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The text must not be empty; the callers ask only while bytes are left.
  const std::uint8_t lead = byte(0);
  if (lead < 0x20 || lead == 0x7F) return 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  // 0xC0 and 0xC1 could only lead overlong forms, so they fall through to the refusal below. The
  // bits kept from the lead start the code point: 0xC3 0xA9 gives 3, then 3 * 64 + 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07U;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of a cut sequence.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3FU);
  }
  // Indexed by length, so the first two entries are unused. 0xE0 0x80 0x80 decodes to 0, below
  // 0x800, and is refused as overlong; 0xF4 0x90 0x80 0x80 decodes to 0x110000, past the last code
  // point.
  constexpr std::array<std::uint32_t, 5> smallest_of_length = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest_of_length[length] || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  if (code_point >= 0x80 && code_point <= 0x9F) return 0;  // the C1 controls
  return length;
}

bool is_printable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = printable_sequence_length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void append_escape(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case 0x1B: out += "\\E"; return;
    default: break;
  }
  // Three digits always, so that a digit after the escape is not read into it.
  out += '\\';
  // The top two bits, then three and three: 0xFF becomes \377 and 0x01 becomes \001.
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// A control character of C1 is two bytes of valid UTF-8.
bool starts_with_c1_control(std::string_view text) {
  // 0xC2 adds 0x80 to the low six bits of the second byte, so in this range the second byte equals
  // the code point.
  return text.size() >= 2 && static_cast<std::uint8_t>(text[0]) == 0xC2 &&
         static_cast<std::uint8_t>(text[1]) >= 0x80 && static_cast<std::uint8_t>(text[1]) <= 0x9F;
}

std::string dollar_quoted(std::string_view text) {
  std::string out = "$'";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = printable_sequence_length(text.substr(i));
    if (length == 0) {
      // Both bytes of a C1 control are escaped.
      const std::size_t escaped = starts_with_c1_control(text.substr(i)) ? 2 : 1;
      // An invalid byte is escaped alone and the scan resumes right after it, so 0xE2 followed by
      // A becomes \342A and the A is kept.
      for (std::size_t j = 0; j < escaped; ++j) append_escape(out, static_cast<std::uint8_t>(text[i + j]));
      i += escaped;
      continue;
    }
    if (text[i] == '\'' || text[i] == '\\') out += '\\';
    out.append(text.substr(i, length));
    i += length;
  }
  out += '\'';
  return out;
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting closes, an escaped quote
      // follows and the quoting opens again.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::string quoted_text(std::string_view text, Quoting quoting) {
  // An empty text counts as printable: it comes out as '' when always quoted and as nothing
  // otherwise.
  if (!is_printable(text)) return dollar_quoted(text);
  if (quoting == Quoting::always) return single_quoted(text);
  // The text $'a' is printed as $'$\'a\''.
  if (text.starts_with("$'")) return dollar_quoted(text);
  return std::string(text);
}

std::string quoted_name(const std::filesystem::path& file) {
  return quoted_text(file.native(), Quoting::when_unprintable);
}

std::string json_string(std::string_view text) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  const auto append_code_unit = [&](std::string& out, unsigned code_unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(code_unit >> shift) & 0xFU];
  };
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = printable_sequence_length(text.substr(i));
    if (length > 0) {
      if (byte == '"' || byte == '\\') out += '\\';
      out.append(text.substr(i, length));
      i += length;
    } else if (byte < 0x80) {
      append_code_unit(out, byte);
      ++i;
    } else if (starts_with_c1_control(text.substr(i))) {
      append_code_unit(out, static_cast<std::uint8_t>(text[i + 1]));
      i += 2;
    } else {
      append_code_unit(out, 0xDC00U + byte);
      ++i;
    }
  }
  out += '"';
  return out;
}

}  // namespace egaview::egaarc
