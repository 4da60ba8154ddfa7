// Waits as poll() and the waits for keys and events take them: a wait in
// milliseconds, or none at all, and until a deadline.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace egaview {

// Stands for "no descriptor" where a wait takes one.
inline constexpr int no_descriptor = -1;

// A wait_ms that sets no limit: the wait lasts until something arrives.
inline constexpr int no_time_limit_ms = -1;

// The time from now until deadline in whole milliseconds, rounded up so that
// a wait of that long does not end before the deadline; 0 once it has
// passed.
inline int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

// A wait of wait_ms from the moment it is made (a negative wait_ms other
// than no_time_limit_ms is no wait), or without limit given
// no_time_limit_ms: what a loop of several polls has left of it.
class WaitDeadline {
 public:
  explicit WaitDeadline(int wait_ms) {
    if (wait_ms != no_time_limit_ms) {
      deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
    }
  }

  // What is left to wait, for poll(): no_time_limit_ms without a limit,
  // else whole milliseconds rounded up, 0 once the deadline has passed.
  int left_ms() const { return deadline_ ? milliseconds_left(*deadline_) : no_time_limit_ms; }

  // The deadline passed: never without a limit.
  bool passed() const { return deadline_ && std::chrono::steady_clock::now() >= *deadline_; }

  // The deadline, none without a limit.
  std::optional<std::chrono::steady_clock::time_point> deadline() const { return deadline_; }

 private:
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace egaview
