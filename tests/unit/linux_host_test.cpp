// The real host with standard input and output set up as a user's shell
// would: a terminal, a pipe or file, /dev/null, or closed. Each case runs in
// a child process, which owns its standard descriptors.
#include "platform/hosts/linux/linux_host.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/pseudo_terminal.h"
#include "tests/unit/x_server.h"

namespace egaview {
namespace {

using testing::PseudoTerminal;
using testing::run_in_child;

// The keys read until the input ends (at most limit polls), shown one by one:
// printable characters as they are, others as <hex>.
std::string keys_until_end(Host& host, int limit = 500) {
  std::string shown;
  // The limit counts polls, not keys: an empty poll uses one up as much as a key does. The limit
  // therefore also bounds the wait when the input never ends.
  for (int poll = 0; poll < limit; ++poll) {
    const KeyPoll key = host.next_key(10);
    if (key.outcome == PollOutcome::input_ended) return shown + "|end";
    if (key.outcome == PollOutcome::nothing) continue;
    shown += '|';
    for (const char c : key.key) {
      const auto byte = static_cast<unsigned char>(c);
      // The blank, 0x20, falls outside this range and is shown as <20>, so it stays visible in a
      // report.
      if (byte > 0x20 && byte < 0x7f) {
        shown += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02x>", byte);
        shown += hex;
      }
    }
  }
  return shown + "|still waiting";
}

std::string shown(bool fact) { return fact ? "yes" : "no"; }

std::string redirection_of(const Host& host) {
  const Redirection redirection = host.redirection();
  return "input " + shown(redirection.input) + ", output " + shown(redirection.output);
}

TEST(LinuxHost, PipedInputGivesEachByteAsOneKeyUntilItsEnd) {
  const testing::ChildResult child = run_in_child([] {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return std::string("no pipe");
    // The escape \x1b ends at the bracket, so these are five bytes: a, ESC, [, A and a line feed.
    if (write(input[1], "a\x1b[A\n", 5) != 5) return std::string("no input");
    // Closes the only write end, so the host meets the end of input after the five bytes instead
    // of waiting for more.
    close(input[1]);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    LinuxHost host;
    host.write_output("banner");
    char written[16] = {};
    const ssize_t count = read(output[0], written, sizeof written);
    // A failed read returns -1, which becomes an empty text here instead of a huge length.
    return std::string(written, static_cast<std::size_t>(std::max<ssize_t>(count, 0))) + " " +
           redirection_of(host) + " " + shown(host.output_kind() == OutputKind::plain) + " " +
           keys_until_end(host);
  });
  // Piped input is not decoded: ESC [ A, which a terminal sends for an arrow key, arrives as three
  // separate keys.
  EXPECT_EQ(child.report, "banner input yes, output yes yes |a|<1b>|[|A|<0a>|end");
}

TEST(LinuxHost, InputFromDevNullHasEndedWhileNoWindowIsOpen) {
  const testing::ChildResult child = run_in_child([] {
    const int null_device = open("/dev/null", O_RDWR);
    dup2(null_device, STDIN_FILENO);
    dup2(null_device, STDOUT_FILENO);
    LinuxHost host;
    // With a limit of 1 the very first poll has to report the end.
    return redirection_of(host) + " " + keys_until_end(host, 1);
  });
  EXPECT_EQ(child.report, "input yes, output yes |end");
}

TEST(LinuxHost, WindowIsTheKeyboardWhenStandardInputHasNone) {
  const testing::XServer x_server;
  if (x_server.display().empty()) GTEST_SKIP() << "Xvfb not found";
  const testing::ChildResult child = run_in_child([&] {
    const int null_device = open("/dev/null", O_RDWR);
    dup2(null_device, STDIN_FILENO);
    dup2(null_device, STDOUT_FILENO);
    setenv("DISPLAY", x_server.display().c_str(), 1);
    LinuxHost host;
    std::string report = keys_until_end(host, 1);
    if (!host.open_graphics_screen("egaview test")) return report + " no window";
    // The same null input that ended at once before now gives three polls with nothing, because
    // keys can still come from the window. After restore the end is reported again.
    report += " " + keys_until_end(host, 3);
    host.restore();
    return report + " " + keys_until_end(host, 1);
  });
  EXPECT_EQ(child.report, "|end |still waiting |end");
}

TEST(LinuxHost, RedirectedInputIsTheOnlyKeyboardEvenWithAWindowOpen) {
  const testing::XServer x_server;
  if (x_server.display().empty()) GTEST_SKIP() << "Xvfb not found";
  const testing::ChildResult child = run_in_child([&] {
    // The write end stays open until after the first report, so once "a" is read the input is
    // empty but has not ended.
    int input[2];
    if (pipe(input) != 0 || write(input[1], "a", 1) != 1) return std::string("no pipe");
    dup2(input[0], STDIN_FILENO);
    const int null_device = open("/dev/null", O_RDWR);
    dup2(null_device, STDOUT_FILENO);
    setenv("DISPLAY", x_server.display().c_str(), 1);
    LinuxHost host;
    if (!host.open_graphics_screen("egaview test")) return std::string("no window");
    // Right, typed in the window.
    xcb_connection_t* connection = xcb_connect(x_server.display().c_str(), nullptr);
    xcb_window_t window = XCB_NONE;
    // The window may become visible to this second connection only later, so it is looked for up
    // to 2000 times, 10 ms apart, about 20 seconds at most.
    for (int poll = 0; poll < 2000 && window == XCB_NONE; ++poll) {
      usleep(10'000);
      window = testing::last_top_level_window(connection);
    }
    constexpr xcb_keycode_t key_right = 114;
    testing::send_key(connection, window, key_right);
    // One poll gives "a" and the other two find nothing; the key sent to the window must not
    // appear among them.
    std::string report = keys_until_end(host, 3);
    xcb_disconnect(connection);
    close(input[1]);
    return report + " " + keys_until_end(host, 3);
  });
  EXPECT_EQ(child.report, "|a|still waiting |end");
}

// A closed descriptor would otherwise be taken by the next file opened, and
// console output would go into it.
TEST(LinuxHost, ClosedStandardDescriptorsAreNoInputAndNotReused) {
  const testing::ChildResult child = run_in_child([] {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    LinuxHost host;
    host.write_output("dropped");
    // open returns the lowest free descriptor, so a result above 2 shows that 0 and 1 are occupied
    // again.
    const int next_file = open("/dev/null", O_RDONLY);
    return shown(next_file > STDERR_FILENO) + " " + redirection_of(host) + " " + keys_until_end(host, 1);
  });
  EXPECT_EQ(child.report, "yes input yes, output yes |end");
}

TEST(LinuxHost, TerminalGivesDecodedKeysAndLoneEscapeAfterItsTimeOut) {
  PseudoTerminal terminal;
  terminal.set_size(100, 30);
  // Read before the child changes anything, for comparison once it has finished.
  const termios before = terminal.modes();
  const testing::ChildResult child = run_in_child([&] {
    dup2(terminal.terminal_fd(), STDIN_FILENO);
    dup2(terminal.terminal_fd(), STDOUT_FILENO);
    // Typed ahead: keys, the answer to the cursor query among them.
    terminal.type("q\x1b[5;9R\x1b[B");
    LinuxHost host;
    // The answer ESC [ 5 ; 9 R is taken out of the typed-ahead bytes as the cursor's row and
    // column, while the q before it and the ESC [ B after it must stay readable as keys.
    const TextScreen screen = host.text_screen();
    std::string report = std::to_string(screen.columns) + "x" + std::to_string(screen.rows) + " at " +
                         std::to_string(screen.cursor_row) + "," + std::to_string(screen.cursor_column) +
                         " " + redirection_of(host) + " " +
                         shown(host.output_kind() == OutputKind::terminal) + " ";
    // The two empty entries type nothing and collect the two keys left over from the typing ahead.
    // Each further entry is typed only after the key before it has been read.
    for (const std::string_view typed : {"", "", "\x1b", "\r", "\x7f"}) {
      terminal.type(typed);
      KeyPoll key;
      // A lone ESC could be the start of a longer sequence, so it arrives only after a time-out
      // and takes several polls.
      for (int poll = 0; poll < 100 && key.outcome != PollOutcome::key; ++poll) key = host.next_key(10);
      report += "|" + std::to_string(key.key.size()) + ":" + std::to_string(key.key.back());
    }
    report += " " + shown(host.next_key(0).outcome == PollOutcome::nothing);
    host.restore();
    return report;
  });
  // Each key is shown as its length and its last byte: q is 1:113, ESC [ B becomes one two-byte
  // key ending in 80, and DEL, 127, arrives as backspace, 8.
  EXPECT_EQ(child.report, "100x30 at 5,9 input no, output no yes |1:113|2:80|1:27|1:13|1:8 yes");
  // The terminal outlives the child, so this shows that restore put its modes back and did not
  // leave that to the terminal being closed.
  EXPECT_TRUE(testing::same_modes(terminal.modes(), before));
}

TEST(LinuxHost, TerminalThatDoesNotAnswerHasItsCursorOnTheLastRow) {
  PseudoTerminal terminal;
  terminal.set_size(90, 40);
  const testing::ChildResult child = run_in_child([&] {
    dup2(terminal.terminal_fd(), STDIN_FILENO);
    dup2(terminal.terminal_fd(), STDOUT_FILENO);
    LinuxHost host;
    const TextScreen screen = host.text_screen();
    return std::to_string(screen.cursor_row) + "," + std::to_string(screen.cursor_column);
  });
  // Without an answer the row is the terminal's height, 40, and the column is 1.
  EXPECT_EQ(child.report, "40,1");
  // The query for the cursor is the only thing written, and it is sent once.
  EXPECT_EQ(terminal.output(0), "\x1b[6n");
}

TEST(LinuxHost, KeyboardTerminalWithOutputRedirectedIsNotAskedForItsCursor) {
  PseudoTerminal terminal;
  const testing::ChildResult child = run_in_child([&] {
    int output[2];
    if (pipe(output) != 0) return std::string("no pipe");
    dup2(terminal.terminal_fd(), STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    LinuxHost host;
    return redirection_of(host);
  });
  EXPECT_EQ(child.report, "input no, output yes");
  // The query would have gone into the redirected output, where no terminal could answer it;
  // nothing may reach the keyboard's terminal either.
  EXPECT_EQ(terminal.output(0), "");
}

}  // namespace
}  // namespace egaview
