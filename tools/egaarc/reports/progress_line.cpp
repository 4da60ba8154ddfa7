/*
 * Redraws a counter in place by returning to the start of the line, and blanks it before other
 * output. shown_length_ links the methods: zero means nothing is on the line, so finish may be
 * called repeatedly or when the display is hidden.
 */
#include "tools/egaarc/reports/progress_line.h"

#include <utility>

namespace egaview::egaarc {

namespace {

constexpr std::chrono::milliseconds redraw_interval_ms{100};

}  // namespace

ProgressLine::ProgressLine(std::ostream& terminal, ProgressDisplay display, std::string what)
    : terminal_(terminal), display_(display), what_(std::move(what)) {}

void ProgressLine::show(std::int64_t done, std::int64_t total) {
  if (display_ == ProgressDisplay::hidden) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call and the one that reaches the total are drawn whatever the time.
  if (shown_length_ > 0 && now - last_shown_ < redraw_interval_ms && done != total) return;
  last_shown_ = now;
  const std::string line = what_ + " " + std::to_string(done) + "/" + std::to_string(total);
  terminal_ << '\r' << line << std::flush;
  shown_length_ = line.size();
}

void ProgressLine::finish() {
  if (shown_length_ == 0) return;
  terminal_ << '\r' << std::string(shown_length_, ' ') << '\r' << std::flush;
  shown_length_ = 0;
}

void ProgressLine::note(std::string_view line) {
  finish();
  terminal_ << line << '\n';
}

}  // namespace egaview::egaarc
