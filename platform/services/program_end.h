// How the program ends without returning through every caller.
#pragma once

namespace egaview {

// Exit statuses of the viewer. A run-time error exits with its error number.
enum class ExitStatus : int {
  success = 0,             // Esc, the end of redirected input, a closed window
  missing_file = 1,        // the start-up check found no archive file
  window_system_lost = 1,  // the window's compositor or X server went away
};

// Thrown by Platform::end_program once everything is cleaned up (files
// closed, window closed, terminal restored). Only the entry point catches it,
// and returns exit_status to the host.
struct ProgramEnd {
  int exit_status;
};

}  // namespace egaview
