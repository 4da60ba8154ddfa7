/*
 * Turns layout calls into bytes gathered for one write: the terminal surface adds ANSI escape
 * sequences, the plain one only characters and line feeds.
 */
#include "platform/services/console_surfaces.h"

#include <string>

namespace egaview {

void StandardOutputSurface::send() {
  if (pending_.empty()) return;
  host_.write_output(pending_);
  pending_.clear();
}

void TerminalSurface::put_char(int, int, char c) { write(std::string_view(&c, 1)); }

void TerminalSurface::line_end(bool) {
  // On the terminal's last row the line feed scrolls it, as the layout expects.
  write("\r\n");
}

void TerminalSurface::move_cursor(int row, int column) {
  // Both are 1-based: row 3, column 10 becomes ESC[3;10H.
  write("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TerminalSurface::clear() { write("\x1b[2J\x1b[H"); }

void PlainSurface::put_char(int, int, char c) {
  write(std::string_view(&c, 1));
  line_unfinished_ = true;
}

void PlainSurface::line_end(bool) {
  write("\n");
  line_unfinished_ = false;
}

void PlainSurface::move_cursor(int, int) { end_unfinished_line(); }

void PlainSurface::clear() { end_unfinished_line(); }

void PlainSurface::end_unfinished_line() {
  // Only a line with characters on it is ended, so repeated moves or clears add no blank lines.
  if (line_unfinished_) line_end(false);
}

}  // namespace egaview
