// The key texts of the PC BIOS keyboard that every key source produces and
// the key loop compares: an ordinary key is its character, an extended key
// is NUL followed by the key's scan code.
#pragma once

#include <array>
#include <string_view>

namespace egaview::key_text {

using namespace std::string_view_literals;

inline constexpr std::string_view up = "\0H"sv;
inline constexpr std::string_view down = "\0P"sv;
inline constexpr std::string_view left = "\0K"sv;
inline constexpr std::string_view right = "\0M"sv;
inline constexpr std::string_view home = "\0G"sv;
inline constexpr std::string_view end = "\0O"sv;
inline constexpr std::string_view page_up = "\0I"sv;
inline constexpr std::string_view page_down = "\0Q"sv;
inline constexpr std::string_view insert = "\0R"sv;
inline constexpr std::string_view delete_key = "\0S"sv;
// F1 to F12: F1-F10 are the scan codes 3Bh-44h, F11 and F12 85h and 86h.
inline constexpr std::array<std::string_view, 12> function_keys = {
    "\0;"sv, "\0<"sv, "\0="sv, "\0>"sv, "\0?"sv,    "\0@"sv,
    "\0A"sv, "\0B"sv, "\0C"sv, "\0D"sv, "\0\x85"sv, "\0\x86"sv,
};
inline constexpr std::string_view escape = "\x1b"sv;
inline constexpr std::string_view enter = "\r"sv;
inline constexpr std::string_view backspace = "\b"sv;
inline constexpr std::string_view tab = "\t"sv;

}  // namespace egaview::key_text
