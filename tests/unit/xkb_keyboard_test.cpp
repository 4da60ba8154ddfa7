// The window screens' keyboard, with keymaps compiled here from
// xkeyboard-config as a window system would send them: the PC key texts of
// key presses under modifiers, Alt+Enter, and keymaps that change between
// presses.
#include "platform/screens/xkb/xkb_keyboard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace egaview {
namespace {

using namespace std::string_literals;

// xkb key codes of the evdev keymap (the kernel's key codes plus 8).
constexpr xkb_keycode_t key_escape = 9;
// The names follow the US layout, and a code stands for the place of the key, whatever is printed
// on it. The kernel's code of this key is 2, so its xkb code is 2 + 8 = 10.
constexpr xkb_keycode_t key_1 = 10;
constexpr xkb_keycode_t key_backspace = 22;
constexpr xkb_keycode_t key_tab = 23;
constexpr xkb_keycode_t key_y = 29;
constexpr xkb_keycode_t key_left_bracket = 34;
constexpr xkb_keycode_t key_right_bracket = 35;
constexpr xkb_keycode_t key_return = 36;
constexpr xkb_keycode_t key_left_ctrl = 37;
constexpr xkb_keycode_t key_a = 38;
constexpr xkb_keycode_t key_apostrophe = 48;
constexpr xkb_keycode_t key_left_shift = 50;
constexpr xkb_keycode_t key_backslash = 51;
constexpr xkb_keycode_t key_z = 52;
constexpr xkb_keycode_t key_left_alt = 64;
constexpr xkb_keycode_t key_space = 65;
constexpr xkb_keycode_t key_f1 = 67;
// The keypad's digits run in its rows, 7 8 9, then 4 5 6, then 1 2 3. The codes skip 82 and 86,
// the minus and plus keys at the ends of the first two rows, so they can't be reckoned from the
// digit.
constexpr xkb_keycode_t key_kp_7 = 79;
constexpr xkb_keycode_t key_kp_8 = 80;
constexpr xkb_keycode_t key_kp_9 = 81;
constexpr xkb_keycode_t key_kp_4 = 83;
constexpr xkb_keycode_t key_kp_5 = 84;
constexpr xkb_keycode_t key_kp_6 = 85;
constexpr xkb_keycode_t key_kp_1 = 87;
constexpr xkb_keycode_t key_kp_2 = 88;
constexpr xkb_keycode_t key_kp_3 = 89;
constexpr xkb_keycode_t key_kp_0 = 90;
// F1 to F10 are consecutive, 67 + 4 = 71 for F5, but F11 and F12 are not: 77 is NumLock, and F11
// comes at 95.
constexpr xkb_keycode_t key_f5 = 71;
constexpr xkb_keycode_t key_f10 = 76;
constexpr xkb_keycode_t key_f11 = 95;
constexpr xkb_keycode_t key_f12 = 96;
constexpr xkb_keycode_t key_kp_enter = 104;
constexpr xkb_keycode_t key_home = 110;
constexpr xkb_keycode_t key_up = 111;
constexpr xkb_keycode_t key_page_up = 112;
constexpr xkb_keycode_t key_left = 113;
constexpr xkb_keycode_t key_right = 114;
constexpr xkb_keycode_t key_end = 115;
constexpr xkb_keycode_t key_down = 116;
constexpr xkb_keycode_t key_page_down = 117;
constexpr xkb_keycode_t key_insert = 118;
constexpr xkb_keycode_t key_delete = 119;

// Modifiers by meaning, without a bit of their own: the bit depends on the keymap, and
// Keymap::mask looks it up.
enum class Modifier { shift, ctrl, alt, caps_lock, num_lock };

// A layout of xkeyboard-config compiled as a window system compiles it.
class Keymap {
 public:
  explicit Keymap(const char* layout) {
    // Without this flag the XKB_DEFAULT_ variables of the environment could take part in choosing
    // the keymap, and the tests would depend on the machine's settings.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    keymap_ = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The keymap keeps a reference to its context, so the one held here can go at once.
    xkb_context_unref(context);
  }
  ~Keymap() { xkb_keymap_unref(keymap_); }
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  xkb_keymap* get() const { return keymap_; }

  // The keymap's text in a memfd, as a Wayland compositor sends it: with
  // its terminating NUL.
  int text_descriptor(std::size_t& size_bytes) const {
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The view is one byte longer than the text, to take in the NUL, and the size reported to the
    // caller counts it too.
    const std::string_view bytes(text, std::char_traits<char>::length(text) + 1);
    const int descriptor = memfd_create("keymap", MFD_CLOEXEC);
    // Only an EXPECT, as a function that returns a value cannot use ASSERT: after a short write
    // the test is marked failed but goes on with the descriptor.
    EXPECT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_bytes = bytes.size();
    free(text);
    // The descriptor is the caller's to close. The keymap's text has been copied into it, so it
    // does not depend on this object any longer.
    return descriptor;
  }

  // The modifier mask of the modifiers named, as a window system reports it.
  std::uint32_t mask(std::initializer_list<Modifier> modifiers) const {
    std::uint32_t bits = 0;
    // The index is the number of the modifier's bit. With Shift at index 0 and Control at 2, the
    // two together give 1 | 4 = 5, and an empty list gives 0. The keymap must know each modifier
    // named, as the index is used as a shift count unchecked.
    for (const Modifier modifier : modifiers) bits |= 1u << xkb_keymap_mod_get_index(keymap_, name(modifier));
    return bits;
  }

 private:
  static const char* name(Modifier modifier) {
    switch (modifier) {
      case Modifier::shift: return XKB_MOD_NAME_SHIFT;
      case Modifier::ctrl: return XKB_MOD_NAME_CTRL;
      case Modifier::alt: return XKB_MOD_NAME_ALT;
      case Modifier::caps_lock: return XKB_MOD_NAME_CAPS;
      case Modifier::num_lock: return XKB_MOD_NAME_NUM;
    }
    return "";
  }

  xkb_keymap* keymap_ = nullptr;
};

// Gives the keyboard a reference of its own and a fresh state with no modifier set. The Keymap may
// therefore be destroyed before the keyboard, as happens after each layout in the keypad test.
void use(XkbKeyboard& keyboard, const Keymap& keymap) {
  keyboard.use_keymap(xkb_keymap_ref(keymap.get()), xkb_state_new(keymap.get()));
}

// Presses are compared as text so that a failed test prints something readable. The key text is
// given as byte values: "\0H" becomes "key 0 72". For the other actions the key text is left out
// and so is not compared.
std::string described(const KeyPress& press) {
  switch (press.action) {
    case KeyAction::none: return "nothing";
    case KeyAction::fullscreen_toggle: return "the fullscreen toggle";
    case KeyAction::key: break;
  }
  std::string text = "key";
  // Taken as unsigned, so that F12's second byte reads 134 and not a negative number.
  for (const unsigned char c : press.key_text) text += " " + std::to_string(c);
  return text;
}

// A text with a NUL in it has to come as a string literal with the s suffix. A plain literal would
// be cut at the NUL, and "\0H" would arrive empty.
KeyPress key(std::string text) { return {KeyAction::key, std::move(text)}; }
const KeyPress nothing{};
const KeyPress fullscreen_toggle{KeyAction::fullscreen_toggle, {}};

TEST(XkbKeyboard, KeyPressesGiveThePcKeyTexts) {
  const Keymap us("us");
  XkbKeyboard keyboard;
  use(keyboard, us);
  struct Case {
    xkb_keycode_t keycode;
    // The list only points at its elements. Written in the braces of the table, they live as long
    // as the table does, but not longer.
    std::initializer_list<Modifier> modifiers;
    KeyPress expected;
  };
  // The keys without a character give a NUL and a second byte, such as H (72) for the up arrow.
  // Ctrl keeps the low five bits of the character: a is 0x61 and gives 1, z gives 26 with Shift or
  // without, and [ gives 27, the same text as Escape.
  const Case cases[] = {
      {key_up, {}, key("\0H"s)},
      {key_down, {}, key("\0P"s)},
      {key_left, {}, key("\0K"s)},
      {key_right, {}, key("\0M"s)},
      {key_home, {}, key("\0G"s)},
      {key_end, {}, key("\0O"s)},
      {key_page_up, {}, key("\0I"s)},
      {key_page_down, {}, key("\0Q"s)},
      {key_insert, {}, key("\0R"s)},
      {key_delete, {}, key("\0S"s)},
      {key_f1, {}, key("\0;"s)},
      {key_f5, {}, key("\0?"s)},
      {key_f10, {}, key("\0D"s)},
      {key_f11, {}, key("\0\x85"s)},
      {key_f12, {}, key("\0\x86"s)},
      {key_escape, {}, key("\x1b")},
      {key_return, {}, key("\r")},
      {key_kp_enter, {}, key("\r")},
      {key_backspace, {}, key("\b")},
      {key_tab, {}, key("\t")},
      {key_tab, {Modifier::shift}, key("\t")},
      {key_right, {Modifier::shift}, key("\0M"s)},
      {key_a, {Modifier::ctrl}, key("\x01")},
      {key_z, {Modifier::ctrl, Modifier::shift}, key("\x1a")},
      {key_left_bracket, {Modifier::ctrl}, key("\x1b")},
      {key_backslash, {Modifier::ctrl}, key("\x1c")},
      {key_right_bracket, {Modifier::ctrl}, key("\x1d")},
      {key_left_bracket, {}, key("[")},
      {key_a, {}, key("a")},
      {key_a, {Modifier::shift}, key("A")},
      {key_a, {Modifier::caps_lock}, key("A")},
      {key_1, {}, key("1")},
      {key_1, {Modifier::shift}, key("!")},
      {key_space, {}, key(" ")},
      {key_a, {Modifier::ctrl, Modifier::alt}, nothing},
      {key_left_shift, {Modifier::shift}, nothing},
      {key_left_ctrl, {}, nothing},
      {key_left_alt, {}, nothing},
      {key_return, {Modifier::alt}, fullscreen_toggle},
      {key_kp_enter, {Modifier::alt}, fullscreen_toggle},
  };
  for (const Case& c : cases) {
    // The mask is set afresh for each row, as modifiers that are held, so no row depends on the
    // one before it.
    keyboard.update_modifiers(us.mask(c.modifiers), 0, 0, 0);
    EXPECT_EQ(described(keyboard.press(c.keycode, KeyRepeat::first_press)), described(c.expected))
        << "key code " << c.keycode << " with modifier mask " << us.mask(c.modifiers);
  }
}

// On the PC keyboard the keypad's 8, 2, 4, 6, 7 and 1 are the arrows, Home
// and End with NumLock off, and with Shift while NumLock is on; its other
// keys are no key the viewer takes (PgUp, PgDn, Insert, Delete and 5 give
// nothing; with NumLock on, the digits are digits).
TEST(XkbKeyboard, TheKeypadsArrowsHomeAndEndAreThoseKeysWithNumLockOffOrShift) {
  // One keyboard serves all the layouts, so each keymap after the first also replaces one in use.
  XkbKeyboard keyboard;
  struct Case {
    xkb_keycode_t keycode;
    KeyPress navigation;  // with NumLock off, or with Shift and NumLock on
    KeyPress with_num_lock;
  };
  const Case cases[] = {
      {key_kp_8, key("\0H"s), key("8")}, {key_kp_2, key("\0P"s), key("2")}, {key_kp_4, key("\0K"s), key("4")},
      {key_kp_6, key("\0M"s), key("6")}, {key_kp_7, key("\0G"s), key("7")}, {key_kp_1, key("\0O"s), key("1")},
      {key_kp_9, nothing, key("9")},     {key_kp_3, nothing, key("3")},     {key_kp_5, nothing, key("5")},
      {key_kp_0, nothing, key("0")},
  };
  // Every layout keeps the PC keypad.
  for (const char* layout : {"us", "de", "fr", "ru"}) {
    const Keymap keymap(layout);
    use(keyboard, keymap);
    // Asked of each keymap anew, since the bits belong to the keymap.
    const std::uint32_t num_lock = keymap.mask({Modifier::num_lock});
    const std::uint32_t shift = keymap.mask({Modifier::shift});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout) + ", key code " + std::to_string(c.keycode));
      keyboard.update_modifiers(0, 0, 0, 0);
      EXPECT_EQ(described(keyboard.press(c.keycode, KeyRepeat::first_press)), described(c.navigation))
          << "NumLock off";
      // NumLock goes in as a locked modifier, the third argument, while Shift below is a held one,
      // the first.
      keyboard.update_modifiers(0, 0, num_lock, 0);
      EXPECT_EQ(described(keyboard.press(c.keycode, KeyRepeat::first_press)), described(c.with_num_lock))
          << "NumLock on";
      // Shift undoes NumLock: keypad 8 gives the up arrow, then "8", then the arrow again, while
      // keypad 5 gives nothing, "5", nothing.
      keyboard.update_modifiers(shift, 0, num_lock, 0);
      EXPECT_EQ(described(keyboard.press(c.keycode, KeyRepeat::first_press)), described(c.navigation))
          << "Shift with NumLock on";
    }
  }
}

TEST(XkbKeyboard, ARepeatedKeyTypesAgainButAHeldAltEnterTogglesOnce) {
  const Keymap us("us");
  XkbKeyboard keyboard;
  use(keyboard, us);
  // No first press comes before this one: a repeat types by itself.
  EXPECT_EQ(described(keyboard.press(key_right, KeyRepeat::repeat)), described(key("\0M"s)));
  keyboard.update_modifiers(us.mask({Modifier::alt}), 0, 0, 0);
  EXPECT_EQ(described(keyboard.press(key_return, KeyRepeat::first_press)), described(fullscreen_toggle));
  // If repeats counted here, holding Alt+Enter would switch the screen to and fro.
  EXPECT_EQ(described(keyboard.press(key_return, KeyRepeat::repeat)), described(nothing));
}

TEST(XkbKeyboard, LockedAndLatchedModifiersCountAsWellAsHeldOnes) {
  const Keymap us("us");
  XkbKeyboard keyboard;
  use(keyboard, us);
  keyboard.update_modifiers(0, 0, us.mask({Modifier::caps_lock}), 0);
  EXPECT_EQ(described(keyboard.press(key_a, KeyRepeat::first_press)), described(key("A")));
  // Each update states all the masks anew: the latched Ctrl comes in and the Caps Lock of the
  // update before is gone.
  keyboard.update_modifiers(0, us.mask({Modifier::ctrl}), 0, 0);
  EXPECT_EQ(described(keyboard.press(key_a, KeyRepeat::first_press)), described(key("\x01")));
  keyboard.update_modifiers(0, 0, 0, 0);
  EXPECT_EQ(described(keyboard.press(key_a, KeyRepeat::first_press)), described(key("a")));
}

TEST(XkbKeyboard, WithoutAKeymapNoPressMeansAnything) {
  XkbKeyboard keyboard;
  // An update may come before any keymap, when there is nothing to apply the mask to, and must do
  // no harm.
  keyboard.update_modifiers(1, 0, 0, 0);
  EXPECT_EQ(described(keyboard.press(key_escape, KeyRepeat::first_press)), described(nothing));
}

TEST(XkbKeyboard, AKeymapThatChangesBetweenPressesIsTakenAsItComes) {
  const Keymap us("us");
  const Keymap german("de");
  XkbKeyboard keyboard;
  use(keyboard, us);
  EXPECT_EQ(described(keyboard.press(key_y, KeyRepeat::first_press)), described(key("y")));
  use(keyboard, german);
  // The German layout has Y and Z exchanged, so key code 29 tells which of the two keymaps is in
  // use.
  EXPECT_EQ(described(keyboard.press(key_y, KeyRepeat::first_press)), described(key("z")));
  // A letter outside ASCII has no 8-bit key text.
  EXPECT_EQ(described(keyboard.press(key_apostrophe, KeyRepeat::first_press)), described(nothing));
  use(keyboard, us);
  EXPECT_EQ(described(keyboard.press(key_y, KeyRepeat::first_press)), described(key("y")));
}

TEST(XkbKeyboard, AKeymapSentAsTextIsCompiledAndTaken) {
  const Keymap german("de");
  XkbKeyboard keyboard;
  std::size_t size_bytes = 0;
  const int descriptor = german.text_descriptor(size_bytes);
  // The keyboard has no keymap before this, so the presses below can get their text only from the
  // one sent. An ASSERT, as they mean nothing without it.
  ASSERT_TRUE(keyboard.use_keymap_text(descriptor, size_bytes));
  EXPECT_EQ(described(keyboard.press(key_y, KeyRepeat::first_press)), described(key("z")));
  // The modifier indices are the keymap's own.
  keyboard.update_modifiers(german.mask({Modifier::shift}), 0, 0, 0);
  EXPECT_EQ(described(keyboard.press(key_y, KeyRepeat::first_press)), described(key("Z")));
  // The descriptor stays the test's own after the keyboard has taken the keymap.
  close(descriptor);
}

TEST(XkbKeyboard, AKeymapTextThatDoesNotCompileLeavesTheKeymapBefore) {
  const Keymap us("us");
  XkbKeyboard keyboard;
  use(keyboard, us);
  // The brace is never closed. The size passed on is the 30 characters alone, with no NUL counted.
  const std::string_view garbage = "xkb_keymap { this is no keymap";
  const int descriptor = memfd_create("keymap", MFD_CLOEXEC);
  ASSERT_EQ(write(descriptor, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
  EXPECT_FALSE(keyboard.use_keymap_text(descriptor, garbage.size()));
  // Two more ways to fail: no descriptor, though a size is given, and a good descriptor with a
  // size of 0.
  EXPECT_FALSE(keyboard.use_keymap_text(-1, 100));
  EXPECT_FALSE(keyboard.use_keymap_text(descriptor, 0));
  // Checked after all three failures, so none of them may have dropped the US keymap.
  EXPECT_EQ(described(keyboard.press(key_a, KeyRepeat::first_press)), described(key("a")));
  close(descriptor);
}

}  // namespace
}  // namespace egaview
