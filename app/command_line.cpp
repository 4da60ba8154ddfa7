/*
 * Separates the options in front of the archive name from the name, and answers the two requests
 * that are no name at all. The take functions erase what they recognise from the front of the
 * argument vector, so screen options have to be taken before --path: each function looks only at
 * the front and leaves the rest alone. The information request is answered later, from the
 * finished command tail.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>

namespace egaview {

namespace {

constexpr std::string_view usage_lines[] = {
    "Usage: egaview [--terminal | --window] [--path] ARCHIVE",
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
    "Pictures show in a window, or in the terminal when no window can be",
    "opened: with kitty's graphics, sixel, or coloured symbols.",
    "",
    "  --terminal  show the pictures in the terminal",
    "  --window    show the pictures in a window only",
    "  --path      ARCHIVE is a path as it is, as the desktop hands a file",
    "              over: any characters and length, no case folding; the",
    "              messages still name it upper-cased. Without it the name",
    "              follows DOS's rules: no \"*?+,:;<=>[]|, at most 129",
    "              characters, each part found in any case.",
    "  --help      show this text",
    "  --version   show the version",
};

// Sizes are compared first because std::equal reads b as far as a reaches. The casts keep bytes
// above 0x7F from reaching std::tolower as negative values, which is undefined.
bool equal_in_any_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// For "--terminal --WINDOW PIC" the loop takes two arguments, window wins as the later one, and
// PIC is left.
ScreenChoice take_screen_option(std::vector<std::string>& arguments) {
  ScreenChoice choice = ScreenChoice::window_else_terminal;
  std::size_t taken = 0;
  for (; taken < arguments.size(); ++taken) {
    if (equal_in_any_case(arguments[taken], "--terminal")) {
      choice = ScreenChoice::terminal;
    } else if (equal_in_any_case(arguments[taken], "--window")) {
      choice = ScreenChoice::window;
    } else {
      break;
    }
  }
  arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
  return choice;
}

NameRules take_path_option(std::vector<std::string>& arguments) {
  // The empty test comes first, since front() on an empty vector is undefined.
  if (arguments.empty() || !equal_in_any_case(arguments.front(), "--path")) return NameRules::dos_name;
  arguments.erase(arguments.begin());
  return NameRules::host_path;
}

// Compares the whole tail, so "--HELP" followed by anything else returns and counts as a name.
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
