/*
 * Turns the layout's screen operations into output for the host: the terminal variant sends ANSI
 * escape sequences, while the plain variant only remembers whether its last line still needs a
 * newline.
 */
#include "platform/services/console_surfaces.h"

#include <string>

namespace egaview {

void TerminalSurface::put_char(int, int, char c) { host_.write_output(std::string_view(&c, 1)); }

void TerminalSurface::line_end(bool) {
  // On the terminal's last row the line feed scrolls it, as the layout expects.
  host_.write_output("\r\n");
}

void TerminalSurface::move_cursor(int row, int column) {
  // Both numbers count from 1 in this sequence.
  host_.write_output("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TerminalSurface::clear() { host_.write_output("\x1b[2J\x1b[H"); }

void PlainSurface::put_char(int, int, char c) {
  host_.write_output(std::string_view(&c, 1));
  line_unfinished_ = true;
}

void PlainSurface::line_end(bool) {
  host_.write_output("\n");
  line_unfinished_ = false;
}

void PlainSurface::move_cursor(int, int) { end_unfinished_line(); }

void PlainSurface::clear() { end_unfinished_line(); }

// Does nothing after a finished line, so repeated moves add no blank lines.
void PlainSurface::end_unfinished_line() {
  if (line_unfinished_) line_end(false);
}

}  // namespace egaview
