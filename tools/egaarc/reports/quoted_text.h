// Names and other texts of the command line as egaarc prints them: a text
// that holds a control character or is no valid UTF-8 is written in the
// shell's $'...' form, so that every message stays one line, nothing reaches
// the terminal as a control sequence, and the text can be told apart from
// any other.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace egaview::egaarc {

enum class Quoting {
  // Printable texts as they are, as file names stand in messages. A text
  // that itself begins with "$'" is quoted too, so that no printed name can
  // be taken for the quoted form of another.
  when_unprintable,
  // Printable texts in single quotes ('x', and 'it'\''s' as the shell
  // writes a quote inside), as arguments are cited in messages.
  always,
};

// text as the shell would read it back: printable UTF-8 as it is; control
// characters (C0, DEL and C1) as \n, \t, \r, \a, \b, \f, \v, \E or a
// three-digit octal escape, and each byte of invalid UTF-8 as an octal
// escape, inside $'...'.
std::string quoted_text(std::string_view text, Quoting quoting);

// A file's name in messages: quoted_text with Quoting::when_unprintable.
std::string quoted_name(const std::filesystem::path& file);

// text as a JSON string in double quotes: printable UTF-8 as it is, quotes
// and backslashes escaped, control characters as \u00XX, and each byte of
// invalid UTF-8 as the lone surrogate \uDCXX, as Python's file names carry
// such bytes (os.fsencode gives the name's bytes back).
std::string json_string(std::string_view text);

}  // namespace egaview::egaarc
