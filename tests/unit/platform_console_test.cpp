// The console and the screen of Platform, seen through the headless host.
#include <gtest/gtest.h>

#include "platform/hosts/headless/headless_host.h"
#include "platform/services/font8x8.h"
#include "platform/services/platform.h"

namespace egaview {
namespace {

// The arguments are joined with one blank before the leading blanks go, so the two arguments of
// the third case first give three blanks and then the name. Only ASCII letters change case: the ä
// stays as it is.
TEST(CommandTail, JoinsDropsLeadingBlanksUpperCasesAndKeepsTrailingBlanks) {
  const struct {
    std::vector<std::string> arguments;
    std::string tail;
  } cases[] = {
      {{}, ""},
      {{"demo.arc"}, "DEMO.ARC"},
      {{"  ", "pics.arc "}, "PICS.ARC "},
      {{"my", "file.arc"}, "MY FILE.ARC"},
      {{"  lower/Mixed-ä.arc"}, "LOWER/MIXED-ä.ARC"},
  };
  for (const auto& c : cases) {
    HeadlessHost host;
    Platform platform(host, c.arguments);
    EXPECT_EQ(platform.command_tail(), c.tail);
  }
}

// The first place holds a minus or a blank, so 7 and -1 line up. Each number also ends its line,
// which is why no separate line end is printed here.
TEST(Console, NumbersHaveASignPlaceAndOneTrailingBlank) {
  HeadlessHost host;
  Platform platform(host, {});
  for (const std::int16_t n : {0, 7, -1, 32767, -32768}) platform.print_number(n);
  EXPECT_EQ(host.output(), " 0 \n 7 \n-1 \n 32767 \n-32768 \n");
}

// 70 and 20 columns make 90, more than the 80 of a line. The second item therefore moves to a new
// line whole, instead of being split after 10 characters.
TEST(Console, PlainOutputBreaksLongItemsAtEightyColumns) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.print_text(std::string(70, 'a'));
  platform.print_line(std::string(20, 'b'));
  EXPECT_EQ(host.output(), std::string(70, 'a') + "\n" + std::string(20, 'b') + "\n");
}

TEST(Console, PlainOutputEndsAnUnfinishedLineWhenTheCursorIsSet) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.print_text("abc");
  platform.set_text_cursor(2, 1);
  // The first call has already ended the line "abc", so this one finds no unfinished line and must
  // not add an empty one.
  platform.set_text_cursor(2, 1);
  platform.print_text("check failed:");
  platform.print_number(0);
  EXPECT_EQ(host.output(), "abc\ncheck failed: 0 \n");
}

TEST(Console, TerminalGetsCursorMovesAndStartsWhereTheCursorWas) {
  HeadlessOptions options;
  options.output_kind = OutputKind::terminal;
  options.text_screen = TextScreen{10, 25, 5, 8};
  HeadlessHost host({}, options);
  Platform platform(host, {});
  platform.print_text("abcd");  // 3 columns left at column 8: the item starts a new line
  platform.set_text_cursor(2, 1);
  platform.print_line("x");
  // On a terminal a line end is written as carriage return and line feed, and the cursor move as
  // an escape sequence with the row before the column.
  EXPECT_EQ(host.output(), "\r\nabcd\x1b[2;1Hx\r\n");
}

// The cell at row, column (from 1) as 8 rows of 8 colour codes, bit 7 left.
Glyph cell_pattern(const Framebuffer& frame, int row, int column, std::uint8_t foreground) {
  // Starts with all bits clear. A pixel of any colour other than the foreground leaves its bit
  // clear, so the pattern alone does not tell which background colour was drawn.
  Glyph pattern{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Cells count from 1 and pixels from 0: row 2, column 1 covers x 0 to 7 and y 8 to 15.
      const std::uint8_t code = frame.get_pixel((column - 1) * 8 + x, (row - 1) * 8 + y);
      if (code == foreground) pattern[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
  return pattern;
}

TEST(GraphicsText, PrintedTextLandsInTheGridInWhiteOnBlack) {
  HeadlessHost host;
  Platform platform(host, {"pics"});
  platform.set_graphics_mode();
  platform.print_text("Hi");
  // The number goes on where "Hi" ended: its minus takes column 3 and the digit column 4.
  platform.print_number(-5);

  const Framebuffer& frame = platform.framebuffer();
  EXPECT_EQ(cell_pattern(frame, 1, 1, 15), glyph_for('H'));
  EXPECT_EQ(cell_pattern(frame, 1, 2, 15), glyph_for('i'));
  EXPECT_EQ(cell_pattern(frame, 1, 3, 15), glyph_for('-'));
  EXPECT_EQ(cell_pattern(frame, 1, 4, 15), glyph_for('5'));
  // The glyph checks look at the foreground alone; this one makes sure that no third colour
  // appears anywhere in the frame.
  for (const std::uint8_t code : frame.pixels) EXPECT_TRUE(code == 0 || code == 15);
  EXPECT_EQ(host.screen_title(), "egaview - PICS");
}

TEST(GraphicsText, PlainOutputGetsTheSameTextInTheGraphicsMode) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.print_text("before");
  platform.set_graphics_mode();
  platform.set_text_cursor(2, 1);
  platform.print_text("check failed:");
  platform.print_number(0);
  platform.print_number(3);
  // Going to graphics and then setting the cursor ends the line "before" once, not twice.
  EXPECT_EQ(host.output(), "before\ncheck failed: 0 \n 3 \n");
}

TEST(GraphicsText, CellsAreDrawnWholeAndTheRestOfThePictureStays) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.set_graphics_mode();
  for (int y = 0; y < screen_height_px; ++y)
    for (int x = 0; x < screen_width_px; ++x) platform.plot_pixel(x, y, 4);
  // Row 2, columns 1 and 2 are the pixels x 0 to 15, y 8 to 15, which the checks below rely on.
  platform.set_text_cursor(2, 1);
  platform.print_text("ab");

  const Framebuffer& frame = platform.framebuffer();
  EXPECT_EQ(cell_pattern(frame, 2, 1, 15), glyph_for('a'));
  EXPECT_EQ(cell_pattern(frame, 2, 2, 15), glyph_for('b'));
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_NE(frame.get_pixel(x, y), 4);  // the cells' background is 0
  // The nearest pixels outside the two cells, to the right, above and below, keep the colour of
  // the picture.
  EXPECT_EQ(frame.get_pixel(16, 8), 4);
  EXPECT_EQ(frame.get_pixel(0, 7), 4);
  EXPECT_EQ(frame.get_pixel(0, 16), 4);
}

TEST(GraphicsText, EachPresentComesWithTheTextOnTheScreenWhichScrollsAndClearsWithIt) {
  // One empty entry for each of the four polls; a fifth poll would reach the end of input and end
  // the program.
  HeadlessHost host({"", "", "", ""});
  Platform platform(host, {});
  platform.set_graphics_mode();
  platform.plot_pixel(0, 0, 4);
  platform.poll_key();  // presents a picture without text
  platform.set_text_cursor(2, 1);
  platform.print_text("check failed:");
  platform.print_number(5);
  platform.print_number(5);
  platform.poll_key();
  platform.set_text_cursor(25, 3);
  platform.print_text("kept");
  platform.set_text_cursor(24, 1);
  platform.print_line("last");  // scrolls rows 1-24 up by one
  platform.poll_key();
  platform.clear_screen();
  platform.poll_key();
  // The expected texts leave out blank rows and the blanks at row ends. In the third, the scroll
  // has moved "last" to row 23, while "kept" stays in row 25 with two blanks before it, as it
  // began in column 3.
  EXPECT_EQ(host.screen_texts(), (std::vector<std::string>{"", "check failed: 5\n 5\n",
                                                           "check failed: 5\n 5\nlast\n  kept\n", ""}));
  EXPECT_EQ(host.frames_presented(), 4);
}

TEST(GraphicsText, LineEndOnRow24ScrollsRowsOneToTwentyFourAndKeepsRow25) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.set_graphics_mode();
  platform.set_text_cursor(25, 1);
  platform.print_text("z");
  platform.set_text_cursor(2, 1);
  // The line end on row 2 only moves the cursor down; nothing scrolls before row 24.
  platform.print_line("a");
  platform.set_text_cursor(24, 1);
  platform.print_line("b");  // scrolls: "a" moves to row 1, "b" to row 23

  const Framebuffer& frame = platform.framebuffer();
  EXPECT_EQ(cell_pattern(frame, 1, 1, 15), glyph_for('a'));
  EXPECT_EQ(cell_pattern(frame, 23, 1, 15), glyph_for('b'));
  // The row freed by the scroll is blank.
  EXPECT_EQ(cell_pattern(frame, 24, 1, 15), Glyph{});
  EXPECT_EQ(cell_pattern(frame, 25, 1, 15), glyph_for('z'));
}

TEST(Screen, PlotPixelIgnoresPointsOffScreenAndClampsColours) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.set_graphics_mode();
  platform.plot_pixel(-1, 0, 5);
  platform.plot_pixel(320, 0, 5);
  platform.plot_pixel(0, 200, 5);
  platform.plot_pixel(0, -1, 5);
  platform.plot_pixel(319, 199, 9);
  platform.plot_pixel(0, 0, 16);       // above 15: drawn as 15
  platform.plot_pixel(1, 0, 256 + 3);  // only the low 8 bits count
  const Framebuffer& frame = platform.framebuffer();
  EXPECT_EQ(frame.get_pixel(319, 199), 9);
  EXPECT_EQ(frame.get_pixel(0, 0), 15);
  EXPECT_EQ(frame.get_pixel(1, 0), 3);
  // Counts the pixels that are not black. Only the three points on the screen may be lit: with
  // pixels stored row by row, an unchecked (320, 0) would land on (0, 1).
  int lit = 0;
  for (const std::uint8_t code : frame.pixels) lit += code != 0;
  EXPECT_EQ(lit, 3);
}

TEST(Screen, FrameIsPresentedAtTheNextPollOnlyWhenItChanged) {
  HeadlessHost host({"", "", ""});
  Platform platform(host, {});
  platform.set_graphics_mode();
  platform.plot_pixel(3, 4, 2);
  // Plotting alone shows nothing; the frame waits for the next poll.
  EXPECT_EQ(host.frames_presented(), 0);
  platform.poll_key();
  // Nothing was drawn since the previous poll, so this one presents no frame.
  platform.poll_key();
  EXPECT_EQ(host.frames_presented(), 1);
  EXPECT_EQ(host.shown_frame().get_pixel(3, 4), 2);
  platform.clear_screen();
  platform.poll_key();
  EXPECT_EQ(host.frames_presented(), 2);
  EXPECT_EQ(host.shown_frame().get_pixel(3, 4), 0);
}

TEST(Screen, SetGraphicsModeOpensTheWindowOnce) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.set_graphics_mode();
  platform.plot_pixel(0, 0, 7);
  platform.set_graphics_mode();  // already set: nothing happens, the pixel stays
  EXPECT_EQ(platform.framebuffer().get_pixel(0, 0), 7);
}

TEST(Screen, NoWindowIsIllegalFunctionCall) {
  HeadlessOptions options;
  options.graphics_screen = ScreenAvailability::unavailable;
  HeadlessHost host({}, options);
  Platform platform(host, {});
  try {
    platform.set_graphics_mode();
    // Reached only when no error is raised. An exception of another type passes the handler below
    // and fails the test too.
    FAIL() << "no error raised";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::illegal_function_call);
  }
  // The failed call must leave the display mode as it was.
  EXPECT_EQ(platform.display_mode(), DisplayMode::text);
}

TEST(Keyboard, PollKeyGivesKeysInOrderAndEndsAtTheEndOfInput) {
  // An empty entry is a poll without a key, not the end of input. The last entry is two bytes and
  // needs its length given, since a plain C string would end at the zero byte.
  HeadlessHost host({"a", "", std::string("\0M", 2)});
  Platform platform(host, {});
  EXPECT_EQ(platform.poll_key(), "a");
  EXPECT_EQ(platform.poll_key(), "");
  EXPECT_EQ(platform.poll_key(), std::string("\0M", 2));
  try {
    // All three entries are used up, so this poll throws instead of returning.
    platform.poll_key();
    FAIL() << "poll_key returned at the end of input";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_status, 0);
  }
  // The platform object is still alive here, so the one restore came with the end of the program
  // and not from a destructor.
  EXPECT_EQ(host.restore_count(), 1);
}

}  // namespace
}  // namespace egaview
