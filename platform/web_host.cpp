#include "platform/web_host.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstring>

#include "platform/web_key_texts.h"

// The page's side of the host, Module.page in web/index.html.
// clang-format off
EM_JS(void, page_start_text_screen, (int columns, int rows), {
  Module.page.startTextScreen(columns, rows);
});
EM_JS(void, page_write_text, (const char* bytes, int length), {
  Module.page.writeText(HEAPU8.subarray(bytes, bytes + length));
});
EM_JS(int, page_open_screen, (const char* title), {
  return Module.page.openScreen(UTF8ToString(title)) ? 1 : 0;
});
EM_JS(void, page_show_frame, (const std::uint8_t* pixels, int width_px, int height_px), {
  Module.page.showFrame(HEAPU8.subarray(pixels, pixels + width_px * height_px * 4), width_px, height_px);
});
EM_JS(void, page_close_screen, (), {
  Module.page.closeScreen();
});
EM_JS(int, page_run_ended, (), {
  return Module.page.runEnded() ? 1 : 0;
});
EM_JS(int, page_take_key_name, (char* buffer, int capacity), {
  const name = Module.page.takeKeyName();
  if (name === null) return -1;
  return stringToUTF8(name, buffer, capacity);
});
EM_JS(int, page_has_input, (), {
  return Module.page.hasInput() ? 1 : 0;
});
// Yields to the browser until the page has input or wait_ms have passed.
EM_ASYNC_JS(void, page_wait_for_input, (int wait_ms), {
  await Module.page.waitForInput(wait_ms);
});
// clang-format on

namespace egaview {

namespace {

// The page's text screen: the size of a DOS text mode.
constexpr TextScreen page_text_screen{80, 25, 1, 1};

constexpr std::size_t canvas_bytes_per_px = 4;
constexpr std::size_t canvas_bytes = std::size_t{screen_width_px} * screen_height_px * canvas_bytes_per_px;

// The longest key name the page hands over ("ArrowRight", "PageDown") fits.
constexpr int key_name_capacity = 16;

// The canvas pixel of each colour code, as it lies in memory.
constexpr std::array<std::uint32_t, 16> canvas_palette = [] {
  std::array<std::uint32_t, 16> palette{};
  for (std::size_t code = 0; code < palette.size(); ++code) {
    const std::uint32_t rgb = ega_palette_rgb[code];
    // Little-endian memory order red, green, blue, alpha.
    palette[code] = 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
  }
  return palette;
}();

}  // namespace

WebHost::WebHost() : canvas_pixels_(canvas_bytes) {
  page_start_text_screen(page_text_screen.columns, page_text_screen.rows);
}

void WebHost::write_output(std::string_view bytes) {
  page_write_text(bytes.data(), static_cast<int>(bytes.size()));
}

TextScreen WebHost::text_screen() const { return page_text_screen; }

std::string WebHost::take_key() {
  std::array<char, key_name_capacity> name{};
  for (;;) {
    const int length = page_take_key_name(name.data(), static_cast<int>(name.size()));
    if (length < 0) return "";
    std::string key = key_text_for_web_key(std::string_view(name.data(), static_cast<std::size_t>(length)));
    if (!key.empty()) return key;
  }
}

KeyPoll WebHost::next_key(int wait_ms) {
  if (!page_has_input()) page_wait_for_input(wait_ms);
  if (page_run_ended()) return {PollOutcome::input_ended, {}};
  std::string key = take_key();
  if (key.empty()) return {PollOutcome::nothing, {}};
  return {PollOutcome::key, std::move(key)};
}

bool WebHost::open_window(std::string_view title) {
  screen_open_ = page_open_screen(std::string(title).c_str()) != 0;
  return screen_open_;
}

void WebHost::present(const Framebuffer& frame) {
  std::uint8_t* out = canvas_pixels_.data();
  for (const std::uint8_t code : frame.pixels) {
    std::memcpy(out, &canvas_palette[code], canvas_bytes_per_px);
    out += canvas_bytes_per_px;
  }
  page_show_frame(canvas_pixels_.data(), screen_width_px, screen_height_px);
}

void WebHost::restore() {
  if (!screen_open_) return;
  screen_open_ = false;
  page_close_screen();
}

}  // namespace egaview
