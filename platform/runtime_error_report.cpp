// The report that ends the program after a run-time error.
#include <chrono>
#include <string>

#include "platform/platform.h"

namespace egaview {

namespace {

// Keys typed before the report are thrown away during this pause, so that
// the report is not dismissed by a key meant for the viewer.
constexpr auto discard_pause = std::chrono::milliseconds(200);
constexpr int report_poll_wait_ms = 10;

}  // namespace

void Platform::report_runtime_error(const RuntimeError& error) {
  print_line("");
  print_text(std::string(error_message(error.code)) + " in module " + error_module_name(error.where) +
             " at address " + error_address(error.where));
  print_line("");
  files_.close_all_files();

  const Redirection redirection = host_.redirection();
  if (!redirection.input && !redirection.output) {
    print_line("");
    print_text("Hit any key to return to system");
    const auto pause_end = std::chrono::steady_clock::now() + discard_pause;
    PollOutcome outcome = PollOutcome::nothing;
    while (outcome != PollOutcome::input_ended && std::chrono::steady_clock::now() < pause_end) {
      outcome = next_key(report_poll_wait_ms).outcome;
    }
    while (outcome != PollOutcome::input_ended) {
      outcome = next_key(report_poll_wait_ms).outcome;
      if (outcome == PollOutcome::key) break;
    }
    print_line("");
  }
  end_program(static_cast<int>(error.code));
}

}  // namespace egaview
