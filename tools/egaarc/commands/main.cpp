// egaarc COMMAND ...: lists, checks, exports, packs and repairs picture archives.
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/egaarc/commands/egaarc_tool.h"

// Each image's compressor takes a few hundred KiB and frees them again; kept
// by the allocator instead of going back to the system each time, they cost
// an export of thousands of images a tenth of its time less.
constexpr int kept_free_memory_bytes = 64 << 20;

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, kept_free_memory_bytes);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  egaview::egaarc::CommandIo io{std::cout, std::cerr,
                                isatty(STDERR_FILENO) ? egaview::egaarc::ProgressDisplay::shown
                                                      : egaview::egaarc::ProgressDisplay::hidden};
  const int status = egaview::egaarc::run_egaarc(arguments, io);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "egaarc: cannot write to standard output\n";
    return 2;
  }
  return status;
}
