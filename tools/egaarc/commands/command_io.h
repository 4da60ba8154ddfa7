// Where a command writes: its output, its messages, and whether a progress
// line may be shown on the messages' stream.
#pragma once

#include <ostream>

#include "tools/egaarc/reports/progress_line.h"

namespace egaview::egaarc {

struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  ProgressDisplay progress;
};

}  // namespace egaview::egaarc
