// The key texts of the graphics window's keyboard: what a PC BIOS gave for
// the same keys. Defined with the window, the only code that knows SDL; the
// arguments are SDL's own values (SDL_Keycode, SDL_Keymod) as plain integers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace egaview {

// The key text of a key press: NUL and the scan code for the arrows, Home,
// End, PgUp, PgDn, Insert, Delete and F1-F12; Esc, Enter, Backspace and Tab as
// their control characters; Ctrl+letter as its control character 1-26. ""
// for every other key: printable characters arrive as text input instead,
// so that one press never gives two keys, and Alt+Enter is a window action.
std::string key_text_for_key_press(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

// Whether a key press is Alt+Enter, which toggles the window's fullscreen.
bool is_fullscreen_toggle(std::int32_t sdl_keycode, std::uint16_t sdl_modifiers);

// Appends one key per printable ASCII character of typed text (UTF-8);
// characters outside printable ASCII have no 8-bit key text and are dropped.
void append_text_input_keys(std::string_view utf8_text, std::deque<std::string>& keys);

}  // namespace egaview
