// The two text screens standard output can be: a terminal, which takes
// cursor movement, and anything else (a file, a pipe), which gets the same
// text as plain lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/host.h"
#include "platform/services/text_layout.h"

namespace egaview {

// Standard output's bytes are gathered and go to the host in one write at
// send(): a line, or whatever one console call printed, rather than a
// write a character.
class StandardOutputSurface : public TextSurface {
 public:
  explicit StandardOutputSurface(Host& host) : host_(host) {}
  // Writes what was gathered; called at the end of every console call, so
  // that nothing is held across a wait, a file access or the end.
  void send();

 protected:
  void write(std::string_view bytes) { pending_.append(bytes); }

 private:
  Host& host_;
  std::string pending_;
};

class TerminalSurface final : public StandardOutputSurface {
 public:
  using StandardOutputSurface::StandardOutputSurface;
  void put_char(int row, int column, char c) override;
  void line_end(bool scrolled) override;
  void move_cursor(int row, int column) override;
  void clear() override;
};

class PlainSurface final : public StandardOutputSurface {
 public:
  using StandardOutputSurface::StandardOutputSurface;
  void put_char(int row, int column, char c) override;
  void line_end(bool scrolled) override;
  // Plain lines have no cursor to move: an unfinished line is ended.
  void move_cursor(int row, int column) override;
  void clear() override;

 private:
  void end_unfinished_line();

  bool line_unfinished_ = false;
};

}  // namespace egaview
