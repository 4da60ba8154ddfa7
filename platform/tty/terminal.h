// Standard input and output at the level of file descriptors: what they are,
// moving bytes through them, the terminal's size and cursor, and the
// terminal session that keeps the keyboard in raw mode for the run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace egaview {

enum class InputKind {
  terminal,  // a keyboard: raw mode, escape sequences decoded
  stream,    // a file or a pipe: each byte is one key; its end ends the input
  none,      // closed, or a device that is not a terminal (/dev/null): no keys
};

InputKind classify_input(int fd);

// Whether both descriptors are terminals, and the same one.
bool same_terminal(int fd_a, int fd_b);

// Writes all of bytes, retrying after interruptions and partial writes. A
// write that fails (a closed pipe, a closed descriptor) drops the rest.
void write_all(int fd, std::string_view bytes);

enum class InputOutcome {
  bytes,    // some bytes were appended
  nothing,  // none came within the wait
  ended,    // the end of the file or pipe, a hung-up terminal, or an error
};

// Waits at most wait_ms for fd to become readable, then appends what one
// read gives to bytes.
InputOutcome read_available(int fd, int wait_ms, std::string& bytes);

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// The terminal's size; 80 x 25 when fd is no terminal or does not know.
TerminalSize terminal_size(int fd);

struct CursorPosition {
  int row = 1;
  int column = 1;
};

// A cursor position report, ESC [ row ; column R, found in bytes read from
// the terminal; begin and end delimit it.
struct CursorReport {
  CursorPosition position;
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<CursorReport> find_cursor_report(std::string_view bytes);

// Where the cursor is, and how long the terminal took to tell: the round
// trip of the link to it.
struct CursorAnswer {
  CursorPosition position;
  int round_trip_ms = 0;
};

// Asks the terminal (queried on out_fd, answering on in_fd, in raw mode)
// where its cursor is, waiting at most timeout_ms for the answer. Bytes
// read that are not the answer are keys typed early: they are appended to
// early_input. Nothing when the terminal does not answer in time.
std::optional<CursorAnswer> query_cursor_position(int in_fd, int out_fd, int timeout_ms,
                                                  std::string& early_input);

// While the terminal is the graphics screen: leave_bytes put it back as the
// text screen and enter_bytes make it the graphics screen again. The session
// writes leave_bytes to out_fd on every way out (an ending signal, exit()
// from under it, Ctrl+Z) and enter_bytes on resumption after Ctrl+Z. Each is
// at most graphics_screen_bytes_max long.
inline constexpr std::size_t graphics_screen_bytes_max = 128;
void set_graphics_screen_bytes(int out_fd, std::string_view leave_bytes, std::string_view enter_bytes);
// Writes the leave bytes, if set, and forgets them.
void leave_graphics_screen();

// True, once, when the terminal was resized (SIGWINCH) or the program was
// resumed after Ctrl+Z since the last call: the graphics screen is to be
// drawn again. SIGWINCH is handled while graphics screen bytes are set.
bool take_redraw_request();

enum class KeyboardMode {
  raw,        // the keyboard descriptor is a terminal to put in raw mode
  unchanged,  // it is not a terminal
};

// For the run of the program: the keyboard terminal in raw mode (no line
// editing, no echo, CR left as CR; signals and output processing kept), and
// the signals that end or suspend the program handled so that the terminal
// is put back first. SIGINT, SIGTERM and SIGHUP end the program at once with
// status 128 + the signal number; SIGQUIT and SIGABRT (an abort, also an
// uncaught exception) still dump core; Ctrl+Z stops the program with the
// terminal restored, and it is raw again on resumption. SIGPIPE is ignored,
// so a write to a closed pipe just fails. An exit() from under the session
// (a library's) restores the terminal too.
//
// One session at a time per process, because signal handlers are global.
class TerminalSession {
 public:
  TerminalSession(int keyboard_fd, KeyboardMode mode);
  ~TerminalSession() { restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Puts the terminal's modes and the signal handlers back as found. Safe to
  // call more than once.
  void restore();

 private:
  bool active_ = true;
};

}  // namespace egaview
