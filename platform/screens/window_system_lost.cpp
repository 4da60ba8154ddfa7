/*
 * Reports the loss, then unwinds the stack with an exception.
 */
#include "platform/screens/window_system_lost.h"

#include <unistd.h>

#include <string>

#include "platform/services/program_end.h"

namespace egaview {

void end_for_lost_window_system(std::string_view what_happened) {
  const std::string line = "egaview: " + std::string(what_happened) + "\n";
  // A failed write changes nothing: the program ends with the same status.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  throw ProgramEnd{static_cast<int>(ExitStatus::window_system_lost)};
}

}  // namespace egaview
