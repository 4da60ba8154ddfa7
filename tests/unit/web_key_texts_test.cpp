// The web page's key names into BIOS key texts: every named key, characters,
// and the names that give no key.
#include "platform/screens/web/web_key_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/services/key_texts.h"

namespace egaview {
namespace {

using namespace std::string_literals;

// Checks key_text_for_web_key from three sides: the named keys against the shared key_text
// constants, single printable ASCII characters against themselves, and all other names against the
// empty text. Each expectation is one independent call, so a failure prints the name or character
// that caused it.
TEST(WebKeyTexts, NamedKeysGiveTheirBiosKeyTexts) {
  const struct {
    const char* name;
    std::string_view key;
  } cases[] = {
      {"ArrowRight", key_text::right},
      {"ArrowLeft", key_text::left},
      {"ArrowUp", key_text::up},
      {"ArrowDown", key_text::down},
      {"Home", key_text::home},
      {"End", key_text::end},
      {"PageUp", key_text::page_up},
      {"PageDown", key_text::page_down},
      {"Insert", key_text::insert},
      {"Delete", key_text::delete_key},
      {"F1", key_text::function_keys[0]},
      {"F10", key_text::function_keys[9]},
      {"F11", key_text::function_keys[10]},
      {"F12", key_text::function_keys[11]},
      {"Escape", key_text::escape},
      {"Enter", key_text::enter},
      {"Backspace", key_text::backspace},
      {"Tab", key_text::tab},
  };
  for (const auto& c : cases) EXPECT_EQ(key_text_for_web_key(c.name), c.key) << c.name;
  // The table compares constants with constants, so this pins the bytes themselves: NUL, then 'M'.
  // Without the s suffix the literal would end at the NUL and compare as empty.
  EXPECT_EQ(key_text_for_web_key("ArrowRight"), "\0M"s);
}

TEST(WebKeyTexts, PrintableCharactersAreThemselves) {
  for (const char c : std::string_view(" azAZ09~!")) {
    EXPECT_EQ(key_text_for_web_key(std::string(1, c)), std::string(1, c)) << c;
  }
}

TEST(WebKeyTexts, OtherKeysGiveNoKey) {
  // Names are matched by case, and a character outside ASCII gives nothing, nor does the raw
  // escape byte.
  for (const char* name : {"", "Shift", "Control", "Alt", "Meta", "CapsLock", "Dead", "Unidentified", "F13",
                           "arrowright", "ESCAPE", "\xc3\xa4", "\x7f", "\x1b", "ab"}) {
    EXPECT_EQ(key_text_for_web_key(name), "") << name;
  }
}

}  // namespace
}  // namespace egaview
