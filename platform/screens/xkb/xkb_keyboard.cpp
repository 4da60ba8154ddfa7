#include "platform/screens/xkb/xkb_keyboard.h"

#include <sys/mman.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-names.h>

#include <array>
#include <string_view>
#include <utility>

#include "platform/services/key_texts.h"

namespace egaview {

namespace {

// The keys whose key text is the same whatever the modifiers; only Alt+Enter
// is taken first, as the fullscreen toggle. Shift+Tab is ISO_Left_Tab in
// most layouts and still a Tab on the PC keyboard. The keypad's arrows,
// Home and End (its keys with NumLock off, or with Shift and NumLock on)
// are the arrows, Home and End, as on the PC keyboard; its other keys give
// only their characters (the digits with NumLock on).
constexpr std::array<std::pair<xkb_keysym_t, std::string_view>, 34> fixed_key_texts = {{
    {XKB_KEY_Up, key_text::up},
    {XKB_KEY_Down, key_text::down},
    {XKB_KEY_Left, key_text::left},
    {XKB_KEY_Right, key_text::right},
    {XKB_KEY_Home, key_text::home},
    {XKB_KEY_End, key_text::end},
    {XKB_KEY_KP_Up, key_text::up},
    {XKB_KEY_KP_Down, key_text::down},
    {XKB_KEY_KP_Left, key_text::left},
    {XKB_KEY_KP_Right, key_text::right},
    {XKB_KEY_KP_Home, key_text::home},
    {XKB_KEY_KP_End, key_text::end},
    {XKB_KEY_Prior, key_text::page_up},
    {XKB_KEY_Next, key_text::page_down},
    {XKB_KEY_Insert, key_text::insert},
    {XKB_KEY_Delete, key_text::delete_key},
    {XKB_KEY_F1, key_text::function_keys[0]},
    {XKB_KEY_F2, key_text::function_keys[1]},
    {XKB_KEY_F3, key_text::function_keys[2]},
    {XKB_KEY_F4, key_text::function_keys[3]},
    {XKB_KEY_F5, key_text::function_keys[4]},
    {XKB_KEY_F6, key_text::function_keys[5]},
    {XKB_KEY_F7, key_text::function_keys[6]},
    {XKB_KEY_F8, key_text::function_keys[7]},
    {XKB_KEY_F9, key_text::function_keys[8]},
    {XKB_KEY_F10, key_text::function_keys[9]},
    {XKB_KEY_F11, key_text::function_keys[10]},
    {XKB_KEY_F12, key_text::function_keys[11]},
    {XKB_KEY_Escape, key_text::escape},
    {XKB_KEY_Return, key_text::enter},
    {XKB_KEY_KP_Enter, key_text::enter},
    {XKB_KEY_BackSpace, key_text::backspace},
    {XKB_KEY_Tab, key_text::tab},
    {XKB_KEY_ISO_Left_Tab, key_text::tab},
}};

bool is_enter(xkb_keysym_t keysym) { return keysym == XKB_KEY_Return || keysym == XKB_KEY_KP_Enter; }

KeyPress key(std::string text) { return {KeyAction::key, std::move(text)}; }

// Unmaps the keymap's bytes when the text has been compiled.
class MappedBytes {
 public:
  MappedBytes(int descriptor, std::size_t size_bytes)
      : size_bytes_(size_bytes), bytes_(mmap(nullptr, size_bytes, PROT_READ, MAP_PRIVATE, descriptor, 0)) {}
  ~MappedBytes() {
    if (bytes_ != MAP_FAILED) munmap(bytes_, size_bytes_);
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  // The text without the NUL that may end it; empty when nothing was mapped.
  std::string_view text() const {
    if (bytes_ == MAP_FAILED) return {};
    const std::string_view all(static_cast<const char*>(bytes_), size_bytes_);
    return all.substr(0, all.find('\0'));
  }

 private:
  std::size_t size_bytes_;
  void* bytes_;
};

}  // namespace

XkbKeyboard::XkbKeyboard()
    : context_(xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                              XKB_CONTEXT_NO_ENVIRONMENT_NAMES))) {
  // A keymap that does not compile is reported by the false it gives; the
  // library's own messages would land on the viewer's terminal.
  if (context_) xkb_context_set_log_level(context_.get(), XKB_LOG_LEVEL_CRITICAL);
}

XkbKeyboard::~XkbKeyboard() = default;

void XkbKeyboard::use_keymap(xkb_keymap* keymap, xkb_state* state) {
  std::unique_ptr<xkb_keymap, KeymapUnref> new_keymap(keymap);
  std::unique_ptr<xkb_state, StateUnref> new_state(state);
  if (!new_keymap || !new_state) return;
  // The state refers to its keymap: it goes first.
  state_ = std::move(new_state);
  keymap_ = std::move(new_keymap);
}

bool XkbKeyboard::use_keymap_text(int descriptor, std::size_t size_bytes) {
  if (!context_ || size_bytes == 0) return false;
  const MappedBytes bytes(descriptor, size_bytes);
  const std::string_view text = bytes.text();
  if (text.empty()) return false;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_.get(), text.data(), text.size(),
                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return false;
  use_keymap(keymap, xkb_state_new(keymap));
  return state_ && keymap_.get() == keymap;
}

void XkbKeyboard::update_modifiers(std::uint32_t depressed_mods, std::uint32_t latched_mods,
                                   std::uint32_t locked_mods, std::uint32_t group) {
  if (state_) xkb_state_update_mask(state_.get(), depressed_mods, latched_mods, locked_mods, 0, 0, group);
}

KeyPress XkbKeyboard::press(xkb_keycode_t keycode, KeyRepeat repeat) const {
  if (!state_) return {};
  const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_.get(), keycode);
  const bool alt = xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
  const bool ctrl =
      xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  if (alt && is_enter(keysym))
    return {repeat == KeyRepeat::first_press ? KeyAction::fullscreen_toggle : KeyAction::none, {}};
  for (const auto& [fixed_keysym, text] : fixed_key_texts) {
    if (fixed_keysym == keysym) return key(std::string(text));
  }
  // Ctrl with a letter gives the control characters 1-26, and Ctrl with the
  // left bracket, the backslash or the right bracket gives 27-29, as on the
  // BIOS keyboard: Ctrl+[ is an Esc. Shift does not change them.
  const xkb_keysym_t unshifted = xkb_keysym_to_lower(keysym);
  if (ctrl && !alt && unshifted >= XKB_KEY_a && unshifted <= XKB_KEY_z) {
    return key(std::string(1, static_cast<char>(unshifted - XKB_KEY_a + 1)));
  }
  if (ctrl && !alt && keysym >= XKB_KEY_bracketleft && keysym <= XKB_KEY_bracketright) {
    return key(std::string(1, static_cast<char>(keysym - XKB_KEY_bracketleft + 0x1b)));
  }
  // The key's character, as xkbcommon gives it under the modifiers (Ctrl
  // with other keys gives their control character or none); a character
  // outside printable ASCII has no 8-bit key text.
  std::array<char, 8> utf8{};
  const int length = xkb_state_key_get_utf8(state_.get(), keycode, utf8.data(), utf8.size());
  if (length == 1 && utf8[0] >= ' ' && utf8[0] <= '~') return key(std::string(1, utf8[0]));
  return {};
}

}  // namespace egaview
