/*
 * Carries the viewer's text to JavaScript functions of the page, and its titles and frames to the
 * screen object. Keys come back through one queue, filled by the screen once there is one and by
 * the page before that.
 */
#include "platform/hosts/web/web_host.h"

#include <emscripten/emscripten.h>

#include "platform/screens/web/web_page_keys.h"
#include "platform/screens/web/web_screen.h"

// clang-format off
EM_JS(void, page_start_text_screen, (int columns, int rows), {
  Module.page.startTextScreen(columns, rows);
});
// subarray gives a view of the program's memory, not a copy, so it holds these bytes only while
// the caller's buffer does; length counts bytes, and no terminating zero is needed.
EM_JS(void, page_write_text, (const char* bytes, int length), {
  Module.page.writeText(HEAPU8.subarray(bytes, bytes + length));
});
EM_JS(void, page_set_screen_text, (const char* bytes, int length), {
  Module.page.setScreenText(HEAPU8.subarray(bytes, bytes + length));
});
// clang-format on

namespace egaview {

namespace {

// The page's text screen: the size of a DOS text mode, the cursor at home.
constexpr TextScreen page_text_screen{80, 25, 1, 1};

}  // namespace

WebHost::WebHost() { page_start_text_screen(page_text_screen.columns, page_text_screen.rows); }

void WebHost::write_output(std::string_view bytes) {
  page_write_text(bytes.data(), static_cast<int>(bytes.size()));
}

TextScreen WebHost::text_screen() const { return page_text_screen; }

KeyPoll WebHost::next_key(int wait_ms) {
  // Waits only when the queue is empty: a wait that brings three keys serves three calls.
  if (keys_.empty() && !run_ended_) {
    run_ended_ = screen_ ? screen_->wait_for_events(wait_ms, no_descriptor, keys_) == ScreenState::closed
                         : wait_for_page_keys(wait_ms, keys_) == PageRun::ended;
  }
  // Tested before the queue, so keys still queued when the run ends are not delivered.
  if (run_ended_) return {PollOutcome::input_ended, {}};
  return take_queued_key(keys_, PollOutcome::nothing);
}

bool WebHost::open_graphics_screen(std::string_view title) {
  screen_ = make_web_screen();
  return screen_->open(title);
}

void WebHost::set_title(std::string_view title) { screen_.set_title(title); }

void WebHost::present(const Framebuffer& frame) { screen_.present(frame); }

void WebHost::set_screen_text(std::string_view text) {
  page_set_screen_text(text.data(), static_cast<int>(text.size()));
}

void WebHost::restore() { screen_.close(); }

}  // namespace egaview
