// Standard input and output at the descriptor level: what they are, reading
// and writing, the cursor query, and the terminal session's raw mode and
// signal handling (checked in child processes where a signal ends them).
#include "platform/tty/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/pseudo_terminal.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::PseudoTerminal;
using testing::run_in_child;
using testing::same_modes;

// Runs the terminal functions on real descriptors: pseudo terminals where only a terminal will do,
// pipes and files for the rest. A pseudo terminal gives the test the user's side, so it can type
// bytes, collect what was written and compare the modes before, during and after a session. Where
// the process may end or stop, the session lives in a forked child on the same terminal, and the
// parent judges it by its wait status, its report and the modes it leaves behind. Pipe owns both
// its ends, and a test may close either one early to bring about end of input or a missing reader.
struct Pipe {
  Pipe() {
    // A constructor that throws leaves no object to destroy, so the destructor never sees the
    // unset descriptors.
    if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  void close_reader() {
    if (fds[0] >= 0) close(fds[0]);
    // The -1 marks this end as closed, so the destructor does not close the same number again
    // after it may have gone to another file.
    fds[0] = -1;
  }
  void close_writer() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int reader() const { return fds[0]; }
  int writer() const { return fds[1]; }
  int fds[2];
};

// True only when line editing, echo and the turning of carriage return into newline are all off.
// Signal keys and output flags are not looked at here.
bool is_raw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_iflag & ICRNL) == 0;
}

TEST(FindCursorReport, FindsTheReportAmongOtherBytes) {
  struct Case {
    std::string bytes;
    int row, column;
    // Offsets of the report, end being one past its last byte: in the second case two keys come
    // first and the report has six bytes, so 2 and 8.
    std::size_t begin, end;
  };
  const std::vector<Case> cases = {
      {"\x1b[12;40R", 12, 40, 0, 8},
      {"ab\x1b[3;7Rcd", 3, 7, 2, 8},
      {"\x1b\x1b[1;1R", 1, 1, 1, 7},
      {"\x1b[A\x1b[25;80R", 25, 80, 3, 11},
  };
  for (const Case& c : cases) {
    // Leaves out the first byte, which is the escape character in most cases. An empty case would
    // make substr throw.
    SCOPED_TRACE(c.bytes.substr(1));
    const std::optional<CursorReport> report = find_cursor_report(c.bytes);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->position.row, c.row);
    EXPECT_EQ(report->position.column, c.column);
    EXPECT_EQ(report->begin, c.begin);
    EXPECT_EQ(report->end, c.end);
  }
}

// Each case spoils one thing: nothing at all, no column, no row, no final letter, another final
// letter, no escape character, and a row of five digits.
TEST(FindCursorReport, IgnoresWhatIsNoCompleteReport) {
  for (const std::string bytes :
       {"", "\x1b[12R", "\x1b[;5R", "\x1b[1;2", "\x1b[1;2~", "[1;2R", "\x1b[12345;1R"}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(find_cursor_report(bytes).has_value());
  }
}

TEST(ClassifyInput, TellsTerminalsStreamsAndNoInputApart) {
  PseudoTerminal terminal;
  Pipe pipe;
  testing::TempDir directory;
  const int file = open(directory.write_file("keys", {'a'}).c_str(), O_RDONLY);
  const int null_device = open("/dev/null", O_RDONLY);
  // A number that was valid and now names nothing. It has to be made after the other opens, since
  // a new descriptor takes the lowest free number and could be given this one.
  const int closed = dup(null_device);
  close(closed);

  EXPECT_EQ(classify_input(terminal.terminal_fd()), InputKind::terminal);
  EXPECT_EQ(classify_input(pipe.reader()), InputKind::stream);
  EXPECT_EQ(classify_input(file), InputKind::stream);
  EXPECT_EQ(classify_input(null_device), InputKind::none);
  EXPECT_EQ(classify_input(closed), InputKind::none);
  close(file);
  close(null_device);
}

TEST(SameTerminal, HoldsForTwoDescriptorsOfOneTerminalOnly) {
  PseudoTerminal terminal;
  PseudoTerminal other;
  const int again = dup(terminal.terminal_fd());
  const int null_device = open("/dev/null", O_RDONLY);
  EXPECT_TRUE(same_terminal(terminal.terminal_fd(), again));
  EXPECT_FALSE(same_terminal(terminal.terminal_fd(), other.terminal_fd()));
  // Being the same descriptor is not enough: what is no terminal does not match even itself.
  EXPECT_FALSE(same_terminal(null_device, null_device));
  close(again);
  close(null_device);
}

TEST(ReadAvailable, GivesBytesThenNothingThenTheEnd) {
  Pipe pipe;
  std::string bytes;
  // The pipe is empty but its writer is still open, so this is not yet the end.
  EXPECT_EQ(read_available(pipe.reader(), 0, bytes), InputOutcome::nothing);
  ASSERT_EQ(write(pipe.writer(), "abc", 3), 3);
  EXPECT_EQ(read_available(pipe.reader(), 0, bytes), InputOutcome::bytes);
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(read_available(pipe.reader(), 0, bytes), InputOutcome::nothing);
  // A pipe reports its end only once the last write end is closed.
  pipe.close_writer();
  EXPECT_EQ(read_available(pipe.reader(), 0, bytes), InputOutcome::ended);
  // Neither an empty read nor the end touches the bytes gathered before.
  EXPECT_EQ(bytes, "abc");
}

TEST(WriteAll, WritesEverythingThroughAPipeSmallerThanTheBytes) {
  Pipe pipe;
  const std::string bytes(1 << 20, 'x');
  std::string received;
  // 1 << 20 is 1,048,576 bytes, more than the pipe holds at once, so someone must read while
  // write_all is still writing, or it could not finish.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t count; (count = read(pipe.reader(), buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  write_all(pipe.writer(), bytes);
  // The reader's loop stops when read returns 0, which needs the writer closed; joining first
  // would wait for ever.
  pipe.close_writer();
  reader.join();
  EXPECT_EQ(received.size(), bytes.size());
}

TEST(WriteAll, DropsTheBytesWhenNobodyReadsDuringASession) {
  const testing::ChildResult child = run_in_child([] {
    // The session must begin before the write: by default SIGPIPE would end the child, and the
    // report would never arrive.
    TerminalSession session(STDIN_FILENO, KeyboardMode::unchanged);
    Pipe pipe;
    pipe.close_reader();
    write_all(pipe.writer(), "lost");
    return std::string("returned");
  });
  EXPECT_EQ(child.report, "returned");
  EXPECT_TRUE(WIFEXITED(child.wait_status) && WEXITSTATUS(child.wait_status) == 0);
}

TEST(TerminalSize, IsTheTerminalsOr80By25) {
  PseudoTerminal terminal;
  terminal.set_size(100, 30);
  const TerminalSize size = terminal_size(terminal.terminal_fd());
  EXPECT_EQ(size.columns, 100);
  EXPECT_EQ(size.rows, 30);

  Pipe pipe;
  // A pipe has no window size to ask for, so the fixed fallback is given.
  const TerminalSize unknown = terminal_size(pipe.writer());
  EXPECT_EQ(unknown.columns, 80);
  EXPECT_EQ(unknown.rows, 25);
}

TEST(QueryCursorPosition, ReadsTheAnswerAndKeepsKeysTypedAroundIt) {
  PseudoTerminal terminal;
  // Without raw mode the typed bytes would be held back until a line ended, and their echo would
  // mix with the query in the output.
  TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
  terminal.type("ab\x1b[7;33Rcd");
  std::string early_input;
  const std::optional<CursorAnswer> answer =
      query_cursor_position(terminal.terminal_fd(), terminal.terminal_fd(), 1000, early_input);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->position.row, 7);
  EXPECT_EQ(answer->position.column, 33);
  // The report is cut out and the keys on both sides of it are joined in the order typed.
  EXPECT_EQ(early_input, "abcd");
  EXPECT_EQ(terminal.output(0), "\x1b[6n");
}

TEST(QueryCursorPosition, MeasuresTheRoundTrip) {
  PseudoTerminal terminal;
  TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
  // The answer comes 150 ms after the query is out, however late the query
  // leaves on a busy machine.
  std::thread late_answer([&] {
    // Waits for the query to appear, so that the 150 ms start only after it was sent.
    const std::string query = terminal.output(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    terminal.type("\x1b[2;1R");
    EXPECT_EQ(query, "\x1b[6n");
  });
  std::string early_input;
  const std::optional<CursorAnswer> answer =
      query_cursor_position(terminal.terminal_fd(), terminal.terminal_fd(), 2000, early_input);
  // Joined before any ASSERT, which returns from the test: destroying a thread not yet joined ends
  // the whole program.
  late_answer.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_GE(answer->round_trip_ms, 150);
  EXPECT_EQ(early_input, "");
}

// A report begun when the wait ends is read to its end, not left as keys.
TEST(QueryCursorPosition, AReportBegunWhenTheWaitEndsIsReadToItsEnd) {
  PseudoTerminal terminal;
  TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
  // The wait lasts 20 ms and the rest comes after about 100 ms, so an answer is found only if
  // reading goes on past the limit for a report already begun.
  terminal.type("x\x1b[2;");
  std::thread rest([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.type("1R");
  });
  std::string early_input;
  const std::optional<CursorAnswer> answer =
      query_cursor_position(terminal.terminal_fd(), terminal.terminal_fd(), 20, early_input);
  rest.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->position.row, 2);
  EXPECT_EQ(early_input, "x");
}

TEST(QueryCursorPosition, WithoutAnAnswerKeepsEverythingReadAsKeys) {
  PseudoTerminal terminal;
  TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
  // Here the rest of the report never comes, so reading on must give up too and hand back the
  // partial report, escape character included.
  terminal.type("x\x1b[7;");
  std::string early_input;
  EXPECT_FALSE(
      query_cursor_position(terminal.terminal_fd(), terminal.terminal_fd(), 20, early_input).has_value());
  EXPECT_EQ(early_input, "x\x1b[7;");
}

TEST(TerminalSession, RawModeKeepsSignalsAndOutputProcessing) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  // Makes sure the terminal starts in line mode; otherwise the check for raw mode could pass
  // without any change.
  ASSERT_TRUE(before.c_lflag & ICANON);
  TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
  const termios raw = terminal.modes();
  EXPECT_TRUE(is_raw(raw));
  // With ISIG kept, Ctrl+C still raises SIGINT instead of arriving as a byte.
  EXPECT_EQ(raw.c_lflag & ISIG, static_cast<tcflag_t>(ISIG));
  EXPECT_EQ(raw.c_oflag, before.c_oflag);
  // One byte at least and no timer: a blocking read returns as soon as a single key is there.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(TerminalSession, RestorePutsModesAndHandlersBackAndMayBeRepeated) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  struct sigaction interrupt_before {};
  // With a null new action sigaction only reads the current one.
  sigaction(SIGINT, nullptr, &interrupt_before);
  {
    TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, interrupt_before.sa_handler);
    session.restore();
    EXPECT_TRUE(same_modes(terminal.modes(), before));
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, interrupt_before.sa_handler);
    // The destructor at the end of the block then follows as one more restore, checked after it.
    session.restore();
    EXPECT_TRUE(same_modes(terminal.modes(), before));
  }
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

// The session's block ends at once, so the destructor alone has to do the restoring.
TEST(TerminalSession, DestructionRestoresTheModes) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  { TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw); }
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

TEST(TerminalSession, EndingSignalRestoresTheTerminalAndExitsWith128PlusItsNumber) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    for (const KeyboardMode mode : {KeyboardMode::raw, KeyboardMode::unchanged}) {
      PseudoTerminal terminal;
      const termios before = terminal.modes();
      const testing::ChildResult child = run_in_child([&] {
        TerminalSession session(terminal.terminal_fd(), mode);
        raise(signal_number);
        return std::string("survived");
      });
      // An empty report shows that the child never got past raise.
      EXPECT_EQ(child.report, "");
      ASSERT_TRUE(WIFEXITED(child.wait_status));
      // A normal exit, not a death by signal: SIGINT, number 2, gives 130 and SIGTERM, number 15,
      // gives 143.
      EXPECT_EQ(WEXITSTATUS(child.wait_status), 128 + signal_number);
      EXPECT_TRUE(same_modes(terminal.modes(), before));
    }
  }
}

// As Xlib ends the program when its connection to the X server breaks.
TEST(TerminalSession, ExitFromUnderTheSessionRestoresTheTerminal) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  const testing::ChildResult child = run_in_child([&] {
    TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
    // std::exit does not destroy local objects, so the session's destructor does not run and the
    // restoring must happen on another path.
    std::exit(1);
    return std::string("survived");
  });
  ASSERT_TRUE(WIFEXITED(child.wait_status));
  EXPECT_EQ(WEXITSTATUS(child.wait_status), 1);
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

TEST(TerminalSession, QuitSignalRestoresTheTerminalAndKeepsItsDefaultAction) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  const testing::ChildResult child = run_in_child([&] {
    const rlimit no_core{0, 0};
    // The default action of SIGQUIT may write a core file; a limit of 0 prevents it.
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
    raise(SIGQUIT);
    return std::string("survived");
  });
  // The parent must see a death by SIGQUIT, so restoring the terminal may not turn it into an
  // ordinary exit.
  ASSERT_TRUE(WIFSIGNALED(child.wait_status));
  EXPECT_EQ(WTERMSIG(child.wait_status), SIGQUIT);
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

// As when an exception finds no handler, or memory runs out so far that not
// even the exception can be made.
TEST(TerminalSession, AbortRestoresTheTerminalAndKeepsItsDefaultAction) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  const testing::ChildResult child = run_in_child([&] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
    // abort runs neither destructors nor exit functions, which leaves the handling of SIGABRT to
    // restore the modes.
    std::abort();
    return std::string("survived");
  });
  ASSERT_TRUE(WIFSIGNALED(child.wait_status));
  EXPECT_EQ(WTERMSIG(child.wait_status), SIGABRT);
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

// As under nohup, or in a background job of a shell without job control.
TEST(TerminalSession, SignalIgnoredAtStartStaysIgnored) {
  const testing::ChildResult child = run_in_child([] {
    // Set before the session begins, since it is the action found at that moment that has to stay.
    signal(SIGHUP, SIG_IGN);
    TerminalSession session(STDIN_FILENO, KeyboardMode::unchanged);
    raise(SIGHUP);
    return std::string("survived");
  });
  EXPECT_EQ(child.report, "survived");
}

TEST(TerminalSession, SuspendLeavesTheTerminalUsableAndResumptionMakesItRawAgain) {
  PseudoTerminal terminal;
  const termios before = terminal.modes();
  int resumed[2];
  ASSERT_EQ(pipe(resumed), 0);
  // Forked by hand because the parent has to act while the child is stopped and again while it
  // runs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A time limit for the child, whose loop below has no end of its own.
    alarm(10);
    // A process group of its own whose parent is outside it is not orphaned,
    // so a stop signal does stop it.
    setpgid(0, 0);
    TerminalSession session(terminal.terminal_fd(), KeyboardMode::raw);
    raise(SIGTSTP);
    // raise returns only after the child is continued, so this byte tells the parent that it may
    // look at the modes. The child then stays alive, as ending would restore them too early.
    const bool written = write(resumed[1], "r", 1) == 1;
    while (written) pause();
    _exit(1);
  }
  // With the parent's copy closed, a child that dies early makes the read below return 0 instead
  // of blocking.
  close(resumed[1]);
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child too, not just for one that has ended.
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  EXPECT_TRUE(same_modes(terminal.modes(), before));

  kill(child, SIGCONT);
  char byte = 0;
  EXPECT_EQ(read(resumed[0], &byte, 1), 1);
  close(resumed[0]);
  EXPECT_TRUE(is_raw(terminal.modes()));

  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 128 + 15 = 143: the ending signals are still handled after a suspension.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_TRUE(same_modes(terminal.modes(), before));
}

}  // namespace
}  // namespace egaview
