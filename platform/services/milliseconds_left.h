// A wait until a deadline, as poll() and the waits for keys take it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace egaview {

// The time from now until deadline in whole milliseconds, rounded up so that
// a wait of that long does not end before the deadline; 0 once it has
// passed.
inline int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

}  // namespace egaview
