#include "platform/hosts/headless/headless_host.h"

#include <chrono>
#include <thread>

namespace egaview {

HeadlessHost::HeadlessHost(std::vector<std::string> keys, HeadlessOptions options)
    : keys_(keys.begin(), keys.end()), options_(options) {}

void HeadlessHost::write_output(std::string_view bytes) { output_.append(bytes); }

KeyPoll HeadlessHost::next_key(int wait_ms) {
  if (keys_.empty()) return {PollOutcome::input_ended, {}};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  if (key.empty()) {
    // A poll that finds nothing takes its time, as on a real host, so that
    // waits measured in time see the script's empty polls go by; a wait
    // without limit ends at once, as if the screen had had an event.
    if (wait_ms != no_time_limit_ms) std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    return {PollOutcome::nothing, {}};
  }
  return {PollOutcome::key, std::move(key)};
}

bool HeadlessHost::open_graphics_screen(std::string_view title) {
  if (options_.graphics_screen == ScreenAvailability::unavailable) return false;
  screen_open_ = true;
  screen_title_ = title;
  return true;
}

void HeadlessHost::present(const Framebuffer& frame) { presented_frames_.push_back(frame); }

void HeadlessHost::restore() {
  screen_open_ = false;
  ++restore_count_;
}

}  // namespace egaview
