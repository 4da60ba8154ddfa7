// The progress line of long work, on standard error when that is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace egaview::egaarc {

enum class ProgressDisplay { shown, hidden };

class ProgressLine {
 public:
  // what: the work, e.g. "exporting"; the line reads "exporting 12/345".
  ProgressLine(std::ostream& terminal, ProgressDisplay display, std::string what);
  // Clears the line also when the work ends early, so that an error message
  // starts on an empty line.
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Rewrites the line with done of total, at most a few times a second.
  void show(std::int64_t done, std::int64_t total);
  // Clears the line, so that what follows starts on an empty one.
  void finish();
  // Writes a line of its own to the stream, above the progress line.
  void note(std::string_view line);

 private:
  std::ostream& terminal_;
  ProgressDisplay display_;
  std::string what_;
  std::chrono::steady_clock::time_point last_shown_{};
  std::size_t shown_length_ = 0;
};

}  // namespace egaview::egaarc
