#include "app/command_line.h"

namespace egaview {

namespace {

constexpr std::string_view usage_lines[] = {
    "Usage: egaview ARCHIVE",
    "Shows the pictures of a 16-colour EGA picture archive, one at a time.",
    "",
    "Keys:",
    "  Right       the next picture (nothing on the last)",
    "  Left        the previous picture (nothing on the first)",
    "  Home, End   the first, the last picture",
    "  Esc         end; closing the window does the same",
    "  Alt+Enter   fullscreen on and off (in the window)",
    "",
    "Exit status: 0 after Esc, 1 when the archive file is missing or empty,",
    "             the error number after a run-time error (9, 53, 76, ...),",
    "             128 + the signal number after SIGINT, SIGTERM or SIGHUP.",
    "",
    "  --help     show this text",
    "  --version  show the version",
};

}  // namespace

void answer_information_request(Platform& platform, std::string_view command_tail) {
  // The tail arrives upper-cased, so any case of the option matches.
  if (command_tail == "--HELP") {
    for (const std::string_view line : usage_lines) platform.print_line(line);
    platform.end_program(ExitStatus::success);
  }
  if (command_tail == "--VERSION") {
    platform.print_line("egaview " EGAVIEW_VERSION);
    platform.end_program(ExitStatus::success);
  }
}

}  // namespace egaview
