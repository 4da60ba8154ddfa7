#include "platform/screens/web/web_page_keys.h"

#include <emscripten/emscripten.h>

#include <array>
#include <string_view>

#include "platform/screens/web/web_key_texts.h"

// clang-format off
EM_JS(int, page_run_ended, (), {
  return Module.page.runEnded() ? 1 : 0;
});
EM_JS(int, page_has_input, (), {
  return Module.page.hasInput() ? 1 : 0;
});
// Yields to the browser until the page has input or wait_ms (unless it is
// negative: no limit) have passed.
EM_ASYNC_JS(void, page_wait_for_input, (int wait_ms), {
  await Module.page.waitForInput(wait_ms);
});
// The length of the next key name, written to buffer; -1 when none is queued.
EM_JS(int, page_take_key_name, (char* buffer, int capacity), {
  const name = Module.page.takeKeyName();
  return name === null ? -1 : stringToUTF8(name, buffer, capacity);
});
// clang-format on

namespace egaview {

namespace {

// Holds the longest key name the page hands over ("ArrowRight", "PageDown").
constexpr int key_name_capacity = 16;

}  // namespace

PageRun wait_for_page_keys(int wait_ms, std::deque<std::string>& keys) {
  if (!page_has_input()) page_wait_for_input(wait_ms);
  if (page_run_ended()) return PageRun::ended;
  std::array<char, key_name_capacity> name{};
  for (int length = 0; (length = page_take_key_name(name.data(), key_name_capacity)) >= 0;) {
    std::string key = key_text_for_web_key(std::string_view(name.data(), static_cast<std::size_t>(length)));
    if (!key.empty()) keys.push_back(std::move(key));
  }
  return PageRun::going;
}

}  // namespace egaview
