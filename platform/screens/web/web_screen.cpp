#include "platform/screens/web/web_screen.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/screens/web/web_page_keys.h"

// clang-format off
EM_JS(void, page_open_screen, (const char* title), {
  Module.page.openScreen(UTF8ToString(title));
});
EM_JS(void, page_set_title, (const char* title), {
  Module.page.setTitle(UTF8ToString(title));
});
EM_JS(void, page_show_frame, (const std::uint8_t* pixels, int width_px, int height_px), {
  Module.page.showFrame(HEAPU8.subarray(pixels, pixels + width_px * height_px * 4), width_px, height_px);
});
EM_JS(void, page_close_screen, (), {
  Module.page.closeScreen();
});
// clang-format on

namespace egaview {

namespace {

constexpr std::size_t canvas_bytes_per_px = 4;

// The canvas pixel of each colour code as it lies in memory: red, green,
// blue and an opaque alpha.
constexpr std::array<std::uint32_t, 16> canvas_palette = [] {
  std::array<std::uint32_t, 16> palette{};
  for (std::size_t code = 0; code < palette.size(); ++code) {
    const std::uint32_t rgb = ega_palette_rgb[code];
    palette[code] = 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
  }
  return palette;
}();

class WebScreen final : public Screen {
 public:
  WebScreen() = default;
  ~WebScreen() override { close(); }
  WebScreen(const WebScreen&) = delete;
  WebScreen& operator=(const WebScreen&) = delete;

  // A page always has its canvas.
  bool open(std::string_view title) override {
    page_open_screen(std::string(title).c_str());
    open_ = true;
    return true;
  }

  void set_title(std::string_view title) override { page_set_title(std::string(title).c_str()); }

  // The canvas keeps what was put on it: the browser redraws it by itself.
  void present(const Framebuffer& frame) override {
    std::uint8_t* out = canvas_pixels_.data();
    for (const std::uint8_t code : frame.pixels) {
      std::memcpy(out, &canvas_palette[code], canvas_bytes_per_px);
      out += canvas_bytes_per_px;
    }
    page_show_frame(canvas_pixels_.data(), screen_width_px, screen_height_px);
  }

  // The page has no descriptors: input_descriptor is always no_descriptor.
  ScreenState wait_for_events(int wait_ms, int, std::deque<std::string>& keys) override {
    if (wait_for_page_keys(wait_ms, keys) == PageRun::ended) closed_ = true;
    return closed_ ? ScreenState::closed : ScreenState::open;
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    page_close_screen();
  }

 private:
  std::vector<std::uint8_t> canvas_pixels_ =
      std::vector<std::uint8_t>(std::size_t{screen_width_px} * screen_height_px * canvas_bytes_per_px);
  bool open_ = false;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Screen> make_web_screen() { return std::make_unique<WebScreen>(); }

}  // namespace egaview
