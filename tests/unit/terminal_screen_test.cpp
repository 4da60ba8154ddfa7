// The terminal screen on a pseudo-terminal that answers as kitty, xterm or
// no terminal at all: which protocol it draws with, the keys typed while it
// asked, and what it writes to make the terminal the graphics screen and to
// give it back. The protocols' pictures in real terminals are the
// end-to-end tests' concern.
#include "platform/screens/terminal/terminal_screen.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/pseudo_terminal.h"

namespace egaview {
namespace {

using testing::PseudoTerminal;

const std::string kitty_answers = "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c";
const std::string xterm_answers = "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?63;1;2;4;6;9c";

// A terminal of 20 x 6 cells, in raw mode as the session leaves it, with
// the pixel size given (0 when it tells none).
void prepare(const PseudoTerminal& terminal, int width_px, int height_px) {
  termios modes = terminal.modes();
  cfmakeraw(&modes);
  tcsetattr(terminal.terminal_fd(), TCSANOW, &modes);
  winsize size{6, 20, static_cast<unsigned short>(width_px), static_cast<unsigned short>(height_px)};
  ioctl(terminal.terminal_fd(), TIOCSWINSZ, &size);
}

struct Shown {
  std::string opening;  // written by open
  std::string picture;  // written by present
  std::string closing;  // written by close
  std::deque<std::string> keys;
};

Shown show_one_frame(const PseudoTerminal& terminal, int link_round_trip_ms = 0) {
  std::unique_ptr<Screen> screen =
      make_terminal_screen(terminal.terminal_fd(), terminal.terminal_fd(),
                           AnswerChannel::keyboard_is_the_terminal, link_round_trip_ms);
  Shown shown;
  EXPECT_TRUE(screen->open("title"));
  shown.opening = terminal.output(50);
  screen->wait_for_events(0, no_descriptor, shown.keys);
  Framebuffer frame;
  frame.pixels.fill(1);
  // A large picture fills the terminal's buffer before present returns.
  std::thread reader([&] { shown.picture = terminal.output(5000, 100); });
  screen->present(frame);
  reader.join();
  screen->close();
  shown.closing = terminal.output(50);
  return shown;
}

TEST(TerminalScreen, DrawsWithWhatTheTerminalAnswers) {
  unsetenv("COLORTERM");
  const struct {
    const char* terminal;
    std::string answers;
    int width_px, height_px;
    std::string picture_mark;
  } cases[] = {
      {"kitty", kitty_answers, 200, 120, "\x1b_Ga=T,f=24,o=z,"},
      {"kitty without a pixel size still has its cell size", kitty_answers, 0, 0, "\x1b_Ga=T,f=24,o=z,"},
      {"xterm -ti vt340", xterm_answers, 124, 82, "\x1bP0;1;0q\"1;1;"},
      {"sixel without any cell size: symbols", xterm_answers, 0, 0, "\x1b[38;2;0;0;170;48;2;0;0;170m\u2580"},
      {"tmux", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", 320, 192, "\x1b[38;5;19;48;5;19m\u2580"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    PseudoTerminal terminal;
    prepare(terminal, c.width_px, c.height_px);
    terminal.type(c.answers);
    const Shown shown = show_one_frame(terminal);
    EXPECT_TRUE(shown.opening.starts_with("\x1b[?1049h\x1b[?25l" + std::string(terminal_queries)));
    EXPECT_TRUE(shown.opening.ends_with("\x1b[2J"));
    EXPECT_NE(shown.picture.find(c.picture_mark), std::string::npos) << shown.picture.substr(0, 80);
    EXPECT_TRUE(shown.keys.empty());
    const bool kitty = c.picture_mark.starts_with("\x1b_G");
    EXPECT_EQ(shown.closing, "\x1b\\" + std::string(kitty ? kitty_picture_deletion : "") +
                                 "\x1b[m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l");
  }
}

TEST(TerminalScreen, KeysTypedWhileAskingComeAtTheFirstWait) {
  PseudoTerminal terminal;
  prepare(terminal, 200, 120);
  terminal.type("x\x1b[C" + kitty_answers + "\x1b");
  const Shown shown = show_one_frame(terminal);
  EXPECT_EQ(shown.keys, (std::deque<std::string>{"x", std::string("\0M", 2), "\x1b"}));
}

// Esc typed during the wait, on a terminal that answers nothing, is still
// the Esc key when the wait ends; an answer's ESC is followed at once by the
// rest.
TEST(TerminalScreen, AnEscapeAloneAtTheEndOfTheWaitIsTheEscKey) {
  PseudoTerminal terminal;
  prepare(terminal, 0, 0);
  std::thread late_escape([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(terminal_answer_timeout_ms / 2));
    terminal.type("\x1b");
  });
  const Shown shown = show_one_frame(terminal);
  late_escape.join();
  EXPECT_EQ(shown.keys, std::deque<std::string>{"\x1b"});
}

TEST(TerminalScreen, ATerminalThatAnswersNothingGetsSymbolsAfterTheTimeOut) {
  unsetenv("COLORTERM");
  PseudoTerminal terminal;
  prepare(terminal, 0, 0);
  const Shown shown = show_one_frame(terminal);
  EXPECT_NE(shown.picture.find("\x1b[38;5;19;48;5;19m\u2580"), std::string::npos);
  setenv("COLORTERM", "truecolor", 1);
  const Shown direct = show_one_frame(terminal);
  EXPECT_NE(direct.picture.find("\x1b[38;2;0;0;170;48;2;0;0;170m\u2580"), std::string::npos);
  unsetenv("COLORTERM");
}

// Answers later than the answer wait alone, within the link's round trip on
// top of it, still count.
TEST(TerminalScreen, TheAnswerWaitHasRoomForTheLinksRoundTrip) {
  PseudoTerminal terminal;
  prepare(terminal, 200, 120);
  std::thread late_answers([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(terminal_answer_timeout_ms + 300));
    terminal.type(kitty_answers);
  });
  const Shown shown = show_one_frame(terminal, 1000);
  late_answers.join();
  EXPECT_NE(shown.picture.find("\x1b_Ga=T,f=24,o=z,"), std::string::npos) << shown.picture.substr(0, 80);
  EXPECT_TRUE(shown.keys.empty());
}

TEST(TerminalScreen, AResizeDrawsThePictureAnewAtTheNewSize) {
  PseudoTerminal terminal;
  prepare(terminal, 0, 0);
  terminal.type("\x1b[?1;2c");
  std::unique_ptr<Screen> screen = make_terminal_screen(terminal.terminal_fd(), terminal.terminal_fd(),
                                                        AnswerChannel::keyboard_is_the_terminal, 0);
  ASSERT_TRUE(screen->open("title"));
  terminal.output(50);
  screen->present(Framebuffer{});
  terminal.output(50);
  winsize size{4, 10, 0, 0};
  ioctl(terminal.terminal_fd(), TIOCSWINSZ, &size);
  raise(SIGWINCH);
  std::deque<std::string> keys;
  screen->wait_for_events(10, no_descriptor, keys);
  const std::string redrawn = terminal.output(50);
  // 4 rows of 1:2 cells take 11 columns: 10 columns and 4 rows (3.75) fit.
  EXPECT_TRUE(redrawn.starts_with("\x1b[2J\x1b[1;1H")) << redrawn.substr(0, 20);
  EXPECT_NE(redrawn.find("\x1b[4;1H"), std::string::npos);
  EXPECT_EQ(redrawn.find("\x1b[5;1H"), std::string::npos);
  screen->close();
}

TEST(TerminalScreen, OutputThatIsNoTerminalIsNoScreen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::unique_ptr<Screen> screen = make_terminal_screen(fds[0], fds[1], AnswerChannel::none, 0);
  EXPECT_FALSE(screen->open("title"));
  screen->close();
  close(fds[1]);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0) << "something was written";
  close(fds[0]);
}

TEST(TerminalScreen, CellSizeTrustsTheKernelOutsideAMultiplexer) {
  TerminalAnswers answered;
  answered.cell_size = PixelExtent{9, 18};
  TerminalAnswers text_area_only;
  text_area_only.text_area = PixelExtent{805, 400};
  EXPECT_EQ(trusted_cell_size({}, 130, 50, {784, 654}, false), (PixelExtent{6, 13}));
  EXPECT_EQ(trusted_cell_size(answered, 80, 24, {1280, 768}, true), (PixelExtent{9, 18}));
  EXPECT_EQ(trusted_cell_size({}, 80, 24, {1280, 768}, true), std::nullopt);
  EXPECT_EQ(trusted_cell_size(answered, 80, 24, {0, 0}, false), (PixelExtent{9, 18}));
  EXPECT_EQ(trusted_cell_size(text_area_only, 80, 20, {0, 0}, false), (PixelExtent{10, 20}));
  EXPECT_EQ(trusted_cell_size({}, 80, 24, {0, 0}, false), std::nullopt);
  // A cell is at most max_cell_side_px a side, however it is found.
  TerminalAnswers wide_text_area;
  wide_text_area.text_area = PixelExtent{max_text_area_side_px, max_text_area_side_px};
  const PixelExtent largest_cell{max_cell_side_px, max_cell_side_px};
  EXPECT_EQ(trusted_cell_size({}, 1, 1, {max_text_area_side_px, max_text_area_side_px}, false), largest_cell);
  EXPECT_EQ(trusted_cell_size(wide_text_area, 2, 2, {0, 0}, false), largest_cell);
}

// Window sizes no screen has, with each way of knowing the cell size: a
// picture within the bounds, or symbols.
TEST(TerminalScreen, NonsenseSizesGiveABoundedPicture) {
  unsetenv("COLORTERM");
  const struct {
    const char* terminal;
    std::string answers;
    winsize size;
    std::string picture_mark;
  } cases[] = {
      {"cells of 99999 px answered",
       "\x1b_Gi=31;OK\x1b\\\x1b[6;99999;99999t\x1b[?62;c",
       {24, 80, 0, 0},
       "s=4096,v=3072,"},
      {"a text area of 99999 px answered",
       "\x1b_Gi=31;OK\x1b\\\x1b[4;99999;99999t\x1b[?62;c",
       {24, 80, 0, 0},
       "s=4096,v=3072,"},
      {"65535 x 65535 cells of 65535 x 65535 px",
       "\x1b_Gi=31;OK\x1b\\\x1b[?62;c",
       {65535, 65535, 65535, 65535},
       "s=4096,v=3072,"},
      // At most 640 x 200 cells of symbols: 533 x 200 of 1:2 cells.
      {"65535 x 65535 cells and no graphics",
       "\x1b[?1;2c",
       {65535, 65535, 0, 0},
       "\x1b[1949;1782H\x1b[38;5;19;48;5;19m\u2580"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    PseudoTerminal terminal;
    prepare(terminal, 0, 0);
    ioctl(terminal.terminal_fd(), TIOCSWINSZ, &c.size);
    terminal.type(c.answers);
    const Shown shown = show_one_frame(terminal);
    EXPECT_NE(shown.picture.find(c.picture_mark), std::string::npos) << shown.picture.substr(0, 120);
  }
}

}  // namespace
}  // namespace egaview
