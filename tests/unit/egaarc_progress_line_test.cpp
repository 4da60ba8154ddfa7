// The progress line: rewritten in place on a terminal, cleared before any
// other line, never written otherwise.
#include "tools/egaarc/reports/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace egaview::egaarc {
namespace {

TEST(ProgressLine, RewritesItselfAndMakesRoomForNotes) {
  std::ostringstream terminal;
  ProgressLine progress(terminal, ProgressDisplay::shown, "exporting");
  progress.show(1, 3);
  progress.note("egaarc: a.arc: picture 1 skipped");
  progress.show(3, 3);
  progress.finish();
  progress.finish();
  EXPECT_EQ(terminal.str(),
            "\rexporting 1/3"
            "\r             \r"
            "egaarc: a.arc: picture 1 skipped\n"
            "\rexporting 3/3"
            "\r             \r");
}

TEST(ProgressLine, HiddenWritesOnlyNotes) {
  std::ostringstream stream;
  ProgressLine progress(stream, ProgressDisplay::hidden, "exporting");
  progress.show(1, 2);
  progress.note("a note");
  progress.show(2, 2);
  progress.finish();
  EXPECT_EQ(stream.str(), "a note\n");
}

}  // namespace
}  // namespace egaview::egaarc
