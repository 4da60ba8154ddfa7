// Helpers of the terminal tests: a pseudo-terminal to stand for the user's
// terminal, and a child process for checks that change process-wide state
// (standard descriptors, signal dispositions) or end the process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace egaview::testing {

// A pseudo-terminal pair: the program's side (the terminal) and the
// emulator's side, which types keys and receives output.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    emulator_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (emulator_fd_ < 0 || grantpt(emulator_fd_) != 0 || unlockpt(emulator_fd_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminal_fd_ = open(ptsname(emulator_fd_), O_RDWR | O_NOCTTY);
    if (terminal_fd_ < 0) throw std::runtime_error("no pseudo-terminal");
  }
  ~PseudoTerminal() {
    close(terminal_fd_);
    close(emulator_fd_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int terminal_fd() const { return terminal_fd_; }

  // Bytes as the emulator sends them for key presses.
  void type(std::string_view bytes) const {
    if (write(emulator_fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("typing failed");
    }
  }

  // What the program wrote to the terminal, waiting at most wait_ms for it
  // and then until none has come for quiet_ms.
  std::string output(int wait_ms, int quiet_ms = 0) const {
    std::string bytes;
    pollfd readable{emulator_fd_, POLLIN, 0};
    while (poll(&readable, 1, wait_ms) > 0) {
      char buffer[65536];
      const ssize_t count = read(emulator_fd_, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
      wait_ms = quiet_ms;
    }
    return bytes;
  }

  void set_size(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(terminal_fd_, TIOCSWINSZ, &size);
  }

  termios modes() const {
    termios modes{};
    tcgetattr(terminal_fd_, &modes);
    return modes;
  }

 private:
  int emulator_fd_ = -1;
  int terminal_fd_ = -1;
};

// Whether two sets of terminal modes are the same in every field a program
// sets.
inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::string_view(reinterpret_cast<const char*>(a.c_cc), sizeof a.c_cc) ==
             std::string_view(reinterpret_cast<const char*>(b.c_cc), sizeof b.c_cc);
}

struct ChildResult {
  std::string report;  // what body returned
  int wait_status = 0;
};

// Runs body in a child process and returns its report and how the child
// ended (exit status 0 once body returns; SIGALRM after 10 s).
inline ChildResult run_in_child(const std::function<std::string()>& body) {
  int report_pipe[2];
  if (pipe(report_pipe) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    alarm(10);  // a child that hangs is ended rather than hanging the test
    close(report_pipe[0]);
    const std::string report = body();
    const ssize_t written = write(report_pipe[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 99);
  }
  close(report_pipe[1]);
  ChildResult result;
  char buffer[256];
  for (ssize_t count; (count = read(report_pipe[0], buffer, sizeof buffer)) > 0;) {
    result.report.append(buffer, static_cast<std::size_t>(count));
  }
  close(report_pipe[0]);
  waitpid(child, &result.wait_status, 0);
  return result;
}

}  // namespace egaview::testing
