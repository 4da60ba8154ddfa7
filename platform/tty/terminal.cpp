#include "platform/tty/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/services/waits.h"
#include "platform/tty/terminal_key_decoder.h"

namespace egaview {

namespace {

// The session's state, shared with its signal handlers. The modes are
// written before any handler that reads them is installed.
volatile std::sig_atomic_t raw_terminal_fd = -1;  // -1 while no terminal is in raw mode
termios saved_modes{};
termios raw_modes{};

// The graphics screen's bytes (set_graphics_screen_bytes); graphics_fd is -1
// while the terminal is no graphics screen.
volatile std::sig_atomic_t graphics_fd = -1;
char leave_bytes_buffer[graphics_screen_bytes_max];
std::size_t leave_bytes_size = 0;
char enter_bytes_buffer[graphics_screen_bytes_max];
std::size_t enter_bytes_size = 0;
volatile std::sig_atomic_t redraw_requested = 0;
struct sigaction previous_resize_action {};

// Only write(), so that signal handlers may call it.
void write_from_handler(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void put_back_text_screen() {
  const int fd = graphics_fd;
  if (fd >= 0) write_from_handler(fd, leave_bytes_buffer, leave_bytes_size);
}

void request_redraw(int) { redraw_requested = 1; }

// The signals the session handles, with what was there before it.
struct HandledSignal {
  int number;
  void (*handler)(int);
  struct sigaction previous;
  bool replaced;
};

void put_back_saved_modes() {
  const int fd = raw_terminal_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
}

void put_back_terminal() {
  put_back_text_screen();
  put_back_saved_modes();
}

// Whatever ends the program with exit() from under the session (a library,
// or code that runs after the session's owner is gone) leaves the terminal
// put back too. Registered once per process.
void have_exit_put_back_terminal() {
  static const bool registered = std::atexit(put_back_terminal) == 0;
  static_cast<void>(registered);
}

void end_on_signal(int signal_number) {
  put_back_terminal();
  _exit(128 + signal_number);
}

// The signal is blocked while its handler runs, so the raised one takes the
// default action (a core dump) as soon as the handler returns.
void quit_on_signal(int signal_number) {
  put_back_terminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Stops the program as the default action would, with the terminal usable by
// the shell meanwhile; resume_on_signal makes it raw again.
void suspend_on_signal(int signal_number) {
  const int saved_errno = errno;
  put_back_terminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &stop, &ours);
  raise(signal_number);
  sigset_t suspend_signal;
  sigemptyset(&suspend_signal);
  sigaddset(&suspend_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &suspend_signal, nullptr);  // the program stops here until continued
  sigaction(signal_number, &ours, nullptr);
  errno = saved_errno;
}

void resume_on_signal(int) {
  const int saved_errno = errno;
  const int fd = raw_terminal_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &raw_modes);
  const int screen_fd = graphics_fd;
  if (screen_fd >= 0) {
    write_from_handler(screen_fd, enter_bytes_buffer, enter_bytes_size);
    redraw_requested = 1;
  }
  errno = saved_errno;
}

// Ending signals restore the terminal and exit; Ctrl+Z and fg swap its modes.
// SIGABRT ends the program when an exception finds no handler, or when not
// even an exception can be made for want of memory: it too dumps core, with
// the terminal restored.
HandledSignal handled_signals[] = {
    {SIGINT, end_on_signal, {}, false},     {SIGTERM, end_on_signal, {}, false},
    {SIGHUP, end_on_signal, {}, false},     {SIGQUIT, quit_on_signal, {}, false},
    {SIGABRT, quit_on_signal, {}, false},   {SIGTSTP, suspend_on_signal, {}, false},
    {SIGCONT, resume_on_signal, {}, false}, {SIGPIPE, SIG_IGN, {}, false},
};

bool matters_only_in_raw_mode(int number) { return number == SIGTSTP || number == SIGCONT; }

sigset_t session_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& handled : handled_signals) sigaddset(&set, handled.number);
  return set;
}

// A signal ignored when the program started (nohup, a background job without
// job control) stays ignored.
void install_handlers(bool terminal_in_raw_mode) {
  for (HandledSignal& handled : handled_signals) {
    if (matters_only_in_raw_mode(handled.number) && !terminal_in_raw_mode) continue;
    if (sigaction(handled.number, nullptr, &handled.previous) != 0) continue;
    if (handled.previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handled.handler;
    action.sa_mask = session_signals();
    action.sa_flags = SA_RESTART;
    handled.replaced = sigaction(handled.number, &action, nullptr) == 0;
  }
}

void restore_handlers() {
  for (HandledSignal& handled : handled_signals) {
    if (handled.replaced) sigaction(handled.number, &handled.previous, nullptr);
    handled.replaced = false;
  }
}

termios raw_version_of(const termios& modes) {
  termios raw = modes;
  // Enter arrives as CR, and Ctrl+S and Ctrl+Q are keys, not flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Reads up to 4 digits at bytes[at]; at moves past them.
std::optional<int> read_number(std::string_view bytes, std::size_t& at) {
  int number = 0;
  const std::size_t start = at;
  while (at < bytes.size() && at - start < 4 && bytes[at] >= '0' && bytes[at] <= '9') {
    number = number * 10 + (bytes[at] - '0');
    ++at;
  }
  if (at == start) return std::nullopt;
  return number;
}

std::optional<CursorReport> cursor_report_at(std::string_view bytes, std::size_t begin) {
  std::size_t at = begin;
  if (bytes.substr(at, 2) != "\x1b[") return std::nullopt;
  at += 2;
  const std::optional<int> row = read_number(bytes, at);
  if (!row || at >= bytes.size() || bytes[at] != ';') return std::nullopt;
  ++at;
  const std::optional<int> column = read_number(bytes, at);
  if (!column || at >= bytes.size() || bytes[at] != 'R') return std::nullopt;
  return CursorReport{{*row, *column}, begin, at + 1};
}

// Whether bytes end in the beginning of a cursor report, or of any escape
// sequence: ESC, or ESC [ and parameters.
bool ends_in_begun_report(std::string_view bytes) {
  const std::size_t begin = bytes.rfind('\x1b');
  if (begin == std::string_view::npos) return false;
  const std::string_view rest = bytes.substr(begin + 1);
  if (rest.empty()) return true;
  return rest[0] == '[' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace

InputKind classify_input(int fd) {
  if (isatty(fd)) return InputKind::terminal;
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISCHR(status.st_mode)) return InputKind::none;
  return InputKind::stream;
}

bool same_terminal(int fd_a, int fd_b) {
  struct stat a {};
  struct stat b {};
  return isatty(fd_a) && isatty(fd_b) && fstat(fd_a, &a) == 0 && fstat(fd_b, &b) == 0 &&
         a.st_rdev == b.st_rdev;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Standard output may have been left non-blocking by whoever shares it.
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, -1);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

InputOutcome read_available(int fd, int wait_ms, std::string& bytes) {
  pollfd readable{fd, POLLIN, 0};
  if (poll(&readable, 1, wait_ms) <= 0) return InputOutcome::nothing;
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    bytes.append(buffer, static_cast<std::size_t>(count));
    return InputOutcome::bytes;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return InputOutcome::nothing;
  return InputOutcome::ended;
}

TerminalSize terminal_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

std::optional<CursorReport> find_cursor_report(std::string_view bytes) {
  for (std::size_t begin = bytes.find('\x1b'); begin != std::string_view::npos;
       begin = bytes.find('\x1b', begin + 1)) {
    if (const std::optional<CursorReport> report = cursor_report_at(bytes, begin)) return report;
  }
  return std::nullopt;
}

std::optional<CursorAnswer> query_cursor_position(int in_fd, int out_fd, int timeout_ms,
                                                  std::string& early_input) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point asked = Clock::now();
  const Clock::time_point deadline = asked + std::chrono::milliseconds(timeout_ms);
  const Clock::time_point report_deadline =
      deadline + std::chrono::milliseconds(unfinished_sequence_bound_ms);
  write_all(out_fd, "\x1b[6n");
  std::string bytes;
  for (;;) {
    if (const std::optional<CursorReport> report = find_cursor_report(bytes)) {
      early_input.append(bytes, 0, report->begin);
      early_input.append(bytes, report->end);
      const auto round_trip = std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - asked);
      return CursorAnswer{report->position, static_cast<int>(round_trip.count())};
    }
    // A report begun when the wait ends is read to its end, within its bound.
    const Clock::time_point until = ends_in_begun_report(bytes) ? report_deadline : deadline;
    const int left_ms = milliseconds_left(until);
    if (left_ms == 0 || read_available(in_fd, left_ms, bytes) == InputOutcome::ended) break;
  }
  early_input += bytes;
  return std::nullopt;
}

void set_graphics_screen_bytes(int out_fd, std::string_view leave_bytes, std::string_view enter_bytes) {
  // No handler may see the bytes half written.
  const sigset_t blocked = session_signals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &blocked, &previous_mask);
  leave_bytes_size = std::min(leave_bytes.size(), graphics_screen_bytes_max);
  std::copy_n(leave_bytes.data(), leave_bytes_size, leave_bytes_buffer);
  enter_bytes_size = std::min(enter_bytes.size(), graphics_screen_bytes_max);
  std::copy_n(enter_bytes.data(), enter_bytes_size, enter_bytes_buffer);
  if (graphics_fd < 0) {
    struct sigaction resize {};
    resize.sa_handler = request_redraw;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &previous_resize_action);
  }
  graphics_fd = out_fd;
  have_exit_put_back_terminal();
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void leave_graphics_screen() {
  const sigset_t blocked = session_signals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &blocked, &previous_mask);
  if (graphics_fd >= 0) {
    put_back_text_screen();
    graphics_fd = -1;
    sigaction(SIGWINCH, &previous_resize_action, nullptr);
  }
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

bool take_redraw_request() {
  if (!redraw_requested) return false;
  redraw_requested = 0;
  return true;
}

TerminalSession::TerminalSession(int keyboard_fd, KeyboardMode mode) {
  if (mode == KeyboardMode::raw && tcgetattr(keyboard_fd, &saved_modes) == 0) {
    raw_modes = raw_version_of(saved_modes);
    raw_terminal_fd = keyboard_fd;
    have_exit_put_back_terminal();
  }
  // The handlers come first, so that no signal can leave the terminal raw.
  install_handlers(raw_terminal_fd >= 0);
  if (raw_terminal_fd >= 0) tcsetattr(keyboard_fd, TCSANOW, &raw_modes);
}

void TerminalSession::restore() {
  if (!active_) return;
  active_ = false;
  // No handler may run halfway: a signal that comes now waits until the
  // handlers found at start are back.
  const sigset_t blocked = session_signals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &blocked, &previous_mask);
  put_back_saved_modes();
  raw_terminal_fd = -1;
  restore_handlers();
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace egaview
