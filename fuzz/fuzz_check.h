// How a fuzzer reports a property that does not hold: as a crash, so that
// libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace egaview::fuzzing {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "egaview fuzzer: property does not hold: %s\n", property);
  std::abort();
}

}  // namespace egaview::fuzzing
