// egaarc COMMAND ...: lists, checks, exports and packs picture archives.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/egaarc/egaarc_tool.h"

// Hands the arguments and streams to run_egaarc and exits with its status, unless standard output
// has failed, which makes it 2.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  egaview::egaarc::CommandIo io{std::cout, std::cerr,
                                isatty(STDERR_FILENO) ? egaview::egaarc::ProgressDisplay::shown
                                                      : egaview::egaarc::ProgressDisplay::hidden};
  const int status = egaview::egaarc::run_egaarc(arguments, io);
  // Buffered text may fail only when written out, as on a full disk, so the flush must precede the
  // check.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "egaarc: cannot write to standard output\n";
    return 2;
  }
  return status;
}
