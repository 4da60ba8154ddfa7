// A window's title as the window systems take it: UTF-8. The viewer's title
// carries the archive's name as bytes, which need not be UTF-8 (a name in
// Latin-1 or a DOS code page); a compositor may end a client that sends a
// title that is not.
#pragma once

#include <string>
#include <string_view>

namespace egaview {

// bytes with every sequence that is not UTF-8 (a stray byte, a cut or
// overlong sequence, a surrogate, a code point past U+10FFFF) replaced by
// U+FFFD, one for each byte of it; valid UTF-8 stays as it is.
std::string as_utf8_title(std::string_view bytes);

}  // namespace egaview
