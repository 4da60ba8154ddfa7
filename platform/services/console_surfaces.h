// The two text screens standard output can be: a terminal, which takes
// cursor movement, and anything else (a file, a pipe), which gets the same
// text as plain lines.
#pragma once

#include "platform/services/host.h"
#include "platform/services/text_layout.h"

namespace egaview {

class TerminalSurface final : public TextSurface {
 public:
  explicit TerminalSurface(Host& host) : host_(host) {}
  void put_char(int row, int column, char c) override;
  void line_end(bool scrolled) override;
  void move_cursor(int row, int column) override;
  void clear() override;

 private:
  Host& host_;
};

class PlainSurface final : public TextSurface {
 public:
  explicit PlainSurface(Host& host) : host_(host) {}
  void put_char(int row, int column, char c) override;
  void line_end(bool scrolled) override;
  // Plain lines have no cursor to move: an unfinished line is ended.
  void move_cursor(int row, int column) override;
  void clear() override;

 private:
  void end_unfinished_line();

  Host& host_;
  bool line_unfinished_ = false;
};

}  // namespace egaview
