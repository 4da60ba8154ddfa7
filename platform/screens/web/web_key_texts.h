// The key texts of the web page's keyboard: what a PC BIOS gave for the same
// keys. The page hands over each key press as the browser names it (the
// KeyboardEvent's key value: "ArrowRight", "a", "Escape"); the page's buttons
// and swipes use the same names. Presses with Ctrl, Alt or Meta stay the
// browser's own shortcuts and never reach the viewer.
#pragma once

#include <string>
#include <string_view>

namespace egaview {

// The key text of a key press: NUL and the scan code for the arrows, Home,
// End, PageUp, PageDown, Insert, Delete and F1-F12; Escape, Enter, Backspace
// and Tab as their control characters; a printable ASCII character as
// itself. "" for every other key (Shift alone, a character outside printable
// ASCII): it gives no key.
std::string key_text_for_web_key(std::string_view key_name);

}  // namespace egaview
