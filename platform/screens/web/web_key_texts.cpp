/*
 * Turns a browser key name into the key text the viewer reads. The name is looked up in a fixed
 * table first; failing that, a single printable ASCII byte stands for itself, and everything else
 * gives an empty string, which wait_for_page_keys drops. No state is kept between calls.
 */
#include "platform/screens/web/web_key_texts.h"

#include <array>
#include <utility>

#include "platform/services/key_texts.h"

namespace egaview {

namespace {

// The keys whose key text is the same whatever the modifiers.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> named_key_texts = {{
    {"ArrowUp", key_text::up},
    {"ArrowDown", key_text::down},
    {"ArrowLeft", key_text::left},
    {"ArrowRight", key_text::right},
    {"Home", key_text::home},
    {"End", key_text::end},
    {"PageUp", key_text::page_up},
    {"PageDown", key_text::page_down},
    {"Insert", key_text::insert},
    {"Delete", key_text::delete_key},
    {"F1", key_text::function_keys[0]},
    {"F2", key_text::function_keys[1]},
    {"F3", key_text::function_keys[2]},
    {"F4", key_text::function_keys[3]},
    {"F5", key_text::function_keys[4]},
    {"F6", key_text::function_keys[5]},
    {"F7", key_text::function_keys[6]},
    {"F8", key_text::function_keys[7]},
    {"F9", key_text::function_keys[8]},
    {"F10", key_text::function_keys[9]},
    {"F11", key_text::function_keys[10]},
    {"F12", key_text::function_keys[11]},
    {"Escape", key_text::escape},
    {"Enter", key_text::enter},
    {"Backspace", key_text::backspace},
    {"Tab", key_text::tab},
}};

}  // namespace

std::string key_text_for_web_key(std::string_view key_name) {
  for (const auto& [name, text] : named_key_texts) {
    // Built from the view's length, so a key text that begins with NUL, such as an arrow's, is not
    // cut short.
    if (key_name == name) return std::string(text);
  }
  // A character key is named by the character it types, in UTF-8.
  if (key_name.size() != 1) return "";
  const char c = key_name[0];
  // Whether char is signed or not, a byte above 127 fails one of these two tests.
  if (c < ' ' || c > '~') return "";
  return std::string(1, c);
}

}  // namespace egaview
