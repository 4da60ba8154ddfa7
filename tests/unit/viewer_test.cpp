// The whole viewer in-process: scripted keys, captured console, in-memory screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "app/command_line.h"
#include "app/run_viewer.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/services/run_program.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::archive_of;
using testing::Bytes;
using testing::picture_record;
using testing::ScopedCurrentDirectory;
using testing::TempDir;
using namespace std::string_literals;

// Ends in a newline, so expected outputs can be put together by appending the next line to it.
const std::string banner = "Vellmoor Software Productions EGA picture viewer. Korvane. 16-jul-2017.\n";
// The movement keys are two characters, a zero byte and a letter. The s suffix keeps the zero
// byte; a plain literal would be cut off at it and give an empty string.
const std::string right = "\0M"s, left = "\0K"s, home = "\0G"s, end = "\0O"s, escape = "\x1b";

// What one run leaves behind. keys_left counts the scripted keys that were not read, which shows
// whether a wait took a key or the program ended early.
struct ViewerRun {
  int exit_status;
  std::string output;
  std::vector<Framebuffer> frames;
  std::size_t keys_left;
};

// Runs the viewer on a script of keys. An empty string stands for a poll that finds no key, and
// the end of the script is the end of input. The results are read from the host once the program
// has finished.
ViewerRun run_viewer_with(const std::vector<std::string>& arguments, const std::vector<std::string>& keys,
                          HeadlessOptions options = {}) {
  HeadlessHost host(keys, options);
  Platform platform(host, arguments);
  const int status = run_program(platform, run_viewer);
  return {status, host.output(), host.presented_frames(), host.keys_left()};
}

// A 1 x 1 picture whose only pixel has colour: a single nibble.
Bytes dot_picture(int colour) { return picture_record(3, 1, 1, {static_cast<std::uint8_t>(colour << 4)}); }

// An archive of count dot pictures, picture i in colour i + 1.
Bytes dots_archive(int count) {
  std::vector<Bytes> records;
  // Colours start at 1 and a pixel has four bits, so the pictures can be told apart up to a count
  // of 15.
  for (int i = 0; i < count; ++i) records.push_back(dot_picture(i + 1));
  return archive_of(records);
}

class ViewerTest : public ::testing::Test {
 protected:
  // The order of these two members matters. The directory must exist before it is entered, and
  // members are destroyed in reverse, so the old current directory is back before this one is
  // removed. Being inside it lets the tests name archives without a path.
  TempDir dir;
  ScopedCurrentDirectory in_dir{dir.path()};
};

// --- Start-up and the file check ---

TEST_F(ViewerTest, MissingFileIsReportedAndTheProgramEndsAfterAKey) {
  // The two empty polls do not end the wait, "q" does, and the last key stays unread.
  const ViewerRun run = run_viewer_with({"gone.arc"}, {"", "", "q", "left over"});
  EXPECT_EQ(run.output, banner + "File [GONE.ARC] does not exist.\nPress any key to continue . . . \n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.keys_left, 1u);        // only the one key was consumed
  EXPECT_TRUE(dir.listing().empty());  // nothing was created
}

TEST_F(ViewerTest, MissingFileReportNamesTheTailAsGiven) {
  // No arguments give empty brackets, blanks at the end are kept, blanks at the front are dropped,
  // and several words are joined by one blank.
  const struct {
    std::vector<std::string> arguments;
    std::string reported;
  } cases[] = {
      {{}, "File [] does not exist."},
      {{"pics.arc  "}, "File [PICS.ARC  ] does not exist."},
      {{"  two", "words"}, "File [TWO WORDS] does not exist."},
  };
  for (const auto& c : cases) {
    const ViewerRun run = run_viewer_with(c.arguments, {"k"});
    EXPECT_EQ(run.output, banner + c.reported + "\nPress any key to continue . . . \n");
    EXPECT_EQ(run.exit_status, 1);
  }
}

// With no keys at all the wait must not hang, and the exit status is the same as after a key.
TEST_F(ViewerTest, EndOfInputDuringTheWaitEndsLikeAKey) {
  const ViewerRun run = run_viewer_with({"gone.arc"}, {});
  EXPECT_EQ(run.output, banner + "File [GONE.ARC] does not exist.\nPress any key to continue . . . \n");
  EXPECT_EQ(run.exit_status, 1);
}

TEST_F(ViewerTest, EmptyFileIsReportedAndLeftInPlace) {
  dir.write_file("empty.arc", {});
  // Makes the file read-only. The checks below then show that it was neither deleted nor written
  // to, although it is reported like a file that does not exist.
  chmod((dir.path() / "empty.arc").c_str(), 0444);
  const ViewerRun run = run_viewer_with({"EMPTY.ARC"}, {"k"});
  EXPECT_EQ(run.output, banner + "File [EMPTY.ARC] does not exist.\nPress any key to continue . . . \n");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"empty.arc"});
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "empty.arc"), 0u);
}

TEST_F(ViewerTest, LowerCaseNameOpensTheFileAndShowsTheFirstPicture) {
  dir.write_file("demo.arc", dots_archive(2));
  // The empty poll gives the window a chance to present the picture before Esc ends the program.
  const ViewerRun run = run_viewer_with({"demo.arc"}, {"", escape});
  EXPECT_EQ(run.output, banner);
  EXPECT_EQ(run.exit_status, 0);
  // Guards the access to the first frame. Its pixel has colour 1, which is picture 0 of the
  // archive.
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.frames[0].get_pixel(0, 0), 1);
}

TEST_F(ViewerTest, RunTimeErrorsAtStartUpAreReportedInsteadOfTheMissingFileReport) {
  // Three damaged archives: all zeros, a single byte, and a table with no picture in it. They are
  // not empty, so they pass the file check and fail later, when the table is used.
  dir.write_file("zero.arc", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  dir.write_file("one.arc", {0x41});
  dir.write_file("none.arc", {0, 10, 0, 0, 0, 0, 0, 10, 0, 0});  // first entry closes the table
  // Gives the case "sub" a directory where a file is expected, while "nodir" in the case before it
  // does not exist.
  std::filesystem::create_directory(dir.path() / "sub");
  const struct {
    std::string name;
    std::string message;
    int exit_status;
  } cases[] = {
      // clang-format off
      {"zero.arc", "Subscript out of range", 9},
      {"one.arc", "Subscript out of range", 9},
      {"none.arc", "Subscript out of range", 9},
      {"nodir/x.arc", "Path not found", 76},
      {"sub", "Path/File access error", 75},
      {"a*b", "Bad file name", 64},
      // clang-format on
  };
  for (const auto& c : cases) {
    const ViewerRun run = run_viewer_with({c.name}, {"k"});
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The module and address that follow are not compared.
    EXPECT_EQ(run.output.rfind(banner + "\n" + c.message + " in module ", 0), 0u) << run.output;
    EXPECT_TRUE(run.frames.empty()) << c.name;  // no picture was shown
    EXPECT_EQ(run.keys_left, 1u) << c.name;     // redirected: no wait for a key
  }
}

TEST_F(ViewerTest, HelpAndVersionAnswerInAnyCaseWithoutTheBanner) {
  const ViewerRun help = run_viewer_with({"--Help"}, {});
  EXPECT_EQ(help.exit_status, 0);
  // The text must start at position 0, which also rules out a banner in front of it.
  EXPECT_EQ(help.output.rfind("Usage: egaview [--terminal | --window] [--path] ARCHIVE\n", 0), 0u);
  for (const char* key :
       {"Right", "Left", "Home", "End", "Esc", "Alt+Enter", "--terminal", "--window", "--path"}) {
    // The usage text has to mention each of these keys and options; a new wording must keep them.
    EXPECT_NE(help.output.find(key), std::string::npos) << key;
  }
  const ViewerRun version = run_viewer_with({"--VERSION"}, {});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output.rfind("egaview ", 0), 0u);
  // A word from the banner serves to show that the banner was not printed.
  EXPECT_EQ(version.output.find("Vellmoor"), std::string::npos);
}

// Options are matched as whole words in any case, so "--terminals" is no option and stays as the
// archive name. Of "--window" and then "--Terminal" both are removed and the second decides.
TEST_F(ViewerTest, ScreenOptionsComeOffTheFrontAndTheLastCounts) {
  const struct {
    std::vector<std::string> arguments;
    ScreenChoice choice;
    std::vector<std::string> rest;
  } cases[] = {
      {{"a.arc"}, ScreenChoice::window_else_terminal, {"a.arc"}},
      {{"--terminal", "a.arc"}, ScreenChoice::terminal, {"a.arc"}},
      {{"--WINDOW", "my", "pics.arc"}, ScreenChoice::window, {"my", "pics.arc"}},
      {{"--window", "--Terminal", "a.arc"}, ScreenChoice::terminal, {"a.arc"}},
      // After the archive name's first word it is part of the name.
      {{"a.arc", "--terminal"}, ScreenChoice::window_else_terminal, {"a.arc", "--terminal"}},
      {{"--terminal"}, ScreenChoice::terminal, {}},
      {{"--terminals", "a.arc"}, ScreenChoice::window_else_terminal, {"--terminals", "a.arc"}},
  };
  for (const auto& c : cases) {
    // A copy, because the call removes the options it takes from the vector and the table of cases
    // is const.
    std::vector<std::string> arguments = c.arguments;
    EXPECT_EQ(take_screen_option(arguments), c.choice) << c.arguments.front();
    EXPECT_EQ(arguments, c.rest) << c.arguments.front();
  }
}

// The two calls work on the same vector in this order. The first stops at "--path", so a
// "--terminal" behind it is left for the path, and the second removes a single "--path", so of two
// the second one is the path itself.
TEST_F(ViewerTest, APathOptionAfterTheScreenOptionsMakesTheRestAHostPath) {
  const struct {
    std::vector<std::string> arguments;
    ScreenChoice choice;
    NameRules rules;
    std::vector<std::string> rest;
  } cases[] = {
      {{"a.arc"}, ScreenChoice::window_else_terminal, NameRules::dos_name, {"a.arc"}},
      {{"--path", "/x/a,b [1].arc"},
       ScreenChoice::window_else_terminal,
       NameRules::host_path,
       {"/x/a,b [1].arc"}},
      {{"--window", "--PATH", "--terminal"}, ScreenChoice::window, NameRules::host_path, {"--terminal"}},
      {{"--path", "--path"}, ScreenChoice::window_else_terminal, NameRules::host_path, {"--path"}},
      // After --path all is the path, options too; after the name it is part of the name.
      {{"--path", "--window", "a"},
       ScreenChoice::window_else_terminal,
       NameRules::host_path,
       {"--window", "a"}},
      {{"a.arc", "--path"}, ScreenChoice::window_else_terminal, NameRules::dos_name, {"a.arc", "--path"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // Has to run first: "--path" is looked for at the front, and that is where the screen options
    // stand until this call has removed them.
    EXPECT_EQ(take_screen_option(arguments), c.choice) << c.arguments.back();
    EXPECT_EQ(take_path_option(arguments), c.rules) << c.arguments.back();
    EXPECT_EQ(arguments, c.rest) << c.arguments.back();
  }
}

// --- The key loop ---

// The colour of pixel (0, 0) in each frame presented: which picture it was.
std::vector<int> pictures_shown(const ViewerRun& run) {
  std::vector<int> shown;
  // Undoes the numbering of dots_archive, where picture i has colour i + 1. For other archives the
  // result says nothing about the index.
  for (const Framebuffer& frame : run.frames) shown.push_back(frame.get_pixel(0, 0) - 1);
  return shown;
}

TEST_F(ViewerTest, KeysMoveThroughThePicturesWithinTheBounds) {
  dir.write_file("p.arc", dots_archive(4));
  // The expected lists start with 0 for the first picture, drawn before any key. A move that is
  // not possible, or that leads to the picture already shown, adds no entry. In the last case five
  // Rights on four pictures add 1, 2 and 3, and the remaining two do nothing.
  const struct {
    std::string what;
    std::vector<std::string> keys;
    std::vector<int> shown;
  } cases[] = {
      {"right steps on", {right, "", right, ""}, {0, 1, 2}},
      {"left steps back", {right, "", left, ""}, {0, 1, 0}},
      {"left on the first does nothing", {left, ""}, {0}},
      {"right on the last does nothing", {end, "", right, ""}, {0, 3}},
      {"end draws the last directly", {end, ""}, {0, 3}},
      {"home from the last draws the first", {end, "", home, ""}, {0, 3, 0}},
      {"home on the first does not redraw", {home, "", home, ""}, {0}},
      {"end on the last does not redraw", {end, "", end, ""}, {0, 3}},
      {"other keys do nothing",
       {"\0H"s, "\0P"s, "\0I"s, "\0Q"s, "\0;"s, "\r", "a", "7", "M", "\0"s, right + "x", ""},
       {0}},
      {"keys typed while drawing are handled one per iteration",
       {right, right, right, right, right, ""},
       {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    // The script is wrapped for each case: an empty poll in front, so that the first picture is
    // presented, and Esc at the end, so that the viewer ends in the normal way.
    std::vector<std::string> keys = {""};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back(escape);
    const ViewerRun run = run_viewer_with({"p.arc"}, keys);
    EXPECT_EQ(pictures_shown(run), c.shown) << c.what;
    EXPECT_EQ(run.exit_status, 0) << c.what;
    // Nothing may be left over: this shows that the viewer went on to the Esc at the end of the
    // script and did not stop at one of the keys under test.
    EXPECT_EQ(run.keys_left, 0u) << c.what;
  }
}

TEST_F(ViewerTest, EveryQueuedMoveDrawsItsPictureInFull) {
  dir.write_file("p.arc", dots_archive(4));
  // Three Rights with no empty poll between them: each picture is drawn,
  // and the window shows the last one at the next poll.
  HeadlessHost host({right, right, right, "", escape});
  Platform platform(host, {"p.arc"});
  run_program(platform, run_viewer);
  // Picture 0 and the three reached by the moves. Stopping here on a mismatch also keeps back()
  // from being called on an empty list.
  ASSERT_EQ(host.frames_presented(), 4);
  EXPECT_EQ(host.presented_frames().back().get_pixel(0, 0), 4);
}

TEST_F(ViewerTest, EscEndsTheProgramAndAnOnePictureArchiveIgnoresMoves) {
  dir.write_file("one.arc", dots_archive(1));
  // With one picture the first is also the last, so all four moves lead nowhere and a single frame
  // is shown.
  const ViewerRun run = run_viewer_with({"one.arc"}, {"", right, left, home, end, "", escape, "unread"});
  EXPECT_EQ(pictures_shown(run), std::vector<int>{0});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.keys_left, 1u);
}

// The script ends after one move and holds no Esc. The end of input must end the viewer with
// status 0 instead of leaving it polling.
TEST_F(ViewerTest, EndOfRedirectedInputEndsTheViewer) {
  dir.write_file("p.arc", dots_archive(2));
  const ViewerRun run = run_viewer_with({"p.arc"}, {right});
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(ViewerTest, KindReportOnTheTextScreenThenOverThePicture) {
  // Picture 1 is of kind 0; picture 0 a 2 x 2 picture of colour 6.
  dir.write_file("k.arc", archive_of({picture_record(3, 2, 2, {0x66, 0x02}), picture_record(0, 0, 0, {})}));
  const ViewerRun run = run_viewer_with({"k.arc"}, {"", right, "", left, escape});
  // The first number is the kind that was refused, the second the index of the picture, counted
  // from 0.
  EXPECT_EQ(run.output, banner + "check failed: 0 \n 1 \n");
  ASSERT_EQ(run.frames.size(), 3u);  // picture 0, the report over it, picture 0 again
  // Moving back must draw picture 0 afresh, with nothing of the report left on top of it.
  EXPECT_EQ(run.frames[2], run.frames[0]);
  const Framebuffer& report = run.frames[1];
  EXPECT_EQ(report.get_pixel(0, 0), 6);  // row 1 of the grid still shows the picture
  EXPECT_EQ(report.get_pixel(1, 1), 6);
  int lit = 0;
  // Text rows are 8 pixels high, so y from 8 to 23 covers rows 2 and 3. The sum counts the pixels
  // in colour 15, the colour of the text.
  for (int y = 8; y < 24; ++y)
    for (int x = 0; x < 320; ++x) lit += report.get_pixel(x, y) == 15;
  EXPECT_GT(lit, 0);  // rows 2 and 3 hold the report
}

TEST_F(ViewerTest, TheWindowTitleSaysWhichPictureOfHowManyIsShownAndItsSize) {
  // Picture 1 is of kind 5, which is no picture.
  dir.write_file("t.arc", archive_of({picture_record(3, 2, 2, {0x66, 0x02}), picture_record(5, 640, 1, {}),
                                      dot_picture(4)}));
  // The third Right and the second Home lead nowhere. Left and the first Home follow each other
  // with no empty poll between them, and still both set a title.
  HeadlessHost host({"", right, "", right, "", right, left, home, "", home, escape});
  Platform platform(host, {"t.arc"});
  run_program(platform, run_viewer);
  // After the program has ended the title is the archive's name alone again, without number or
  // size. The titles count pictures from 1, unlike the report on the text screen.
  EXPECT_EQ(host.screen_title(), "egaview - T.ARC");
  // One title per picture shown, none for a move that is not possible.
  EXPECT_EQ(host.screen_titles(), (std::vector<std::string>{
                                      "egaview - T.ARC - 1/3 - 2\u00D72",
                                      "egaview - T.ARC - 2/3 - kind 5",
                                      "egaview - T.ARC - 3/3 - 1\u00D71",
                                      "egaview - T.ARC - 2/3 - kind 5",
                                      "egaview - T.ARC - 1/3 - 2\u00D72",
                                  }));
}

TEST_F(ViewerTest, NoTitleBeforeTheWindowOpens) {
  // The first picture is reported on the text screen; the second opens the window.
  dir.write_file("t.arc", archive_of({picture_record(0, 0, 0, {}), dot_picture(2)}));
  HeadlessHost host({"", right, "", escape});
  Platform platform(host, {"t.arc"});
  run_program(platform, run_viewer);
  EXPECT_EQ(host.screen_titles(), std::vector<std::string>{"egaview - T.ARC - 2/2 - 1\u00D71"});
}

TEST_F(ViewerTest, NoDisplayIsIllegalFunctionCallWhenTheFirstPictureIsDrawn) {
  dir.write_file("p.arc", dots_archive(1));
  HeadlessOptions options;
  // The lack of a screen comes to light only at the first drawing. The banner is out by then, and
  // the error follows it with exit status 5.
  options.graphics_screen = ScreenAvailability::unavailable;
  const ViewerRun run = run_viewer_with({"p.arc"}, {escape}, options);
  EXPECT_EQ(run.exit_status, 5);
  EXPECT_EQ(run.output.rfind(banner + "\nIllegal function call in module SHOW_PIC at address ", 0), 0u)
      << run.output;
}

// --- Started from a desktop: no console, the window is the text screen ---

// The frame the graphics mode shows after printing lines on a cleared screen.
Framebuffer grid_showing(const std::vector<std::string>& lines) {
  // Builds the expected frame through a platform of its own, so the tests compare the lines shown
  // and need no knowledge of the font. The single empty key serves the one poll below.
  HeadlessHost host({""});
  Platform platform(host, {});
  platform.set_graphics_mode();
  for (const std::string& line : lines) platform.print_line(line);
  // Printing alone does not update the window; the poll does, so it has to come before the frame
  // is taken.
  platform.poll_key();
  return host.shown_frame();
}

HeadlessOptions without_console(ScreenAvailability window) {
  HeadlessOptions options;
  options.console = Console::none;
  options.graphics_screen = window;
  return options;
}

TEST_F(ViewerTest, WithoutAConsoleTheReportsShowInTheWindowAndWaitForItsKeys) {
  // print_line ends the line itself, so the banner's own newline has to come off, or the expected
  // frame would have an empty row after it.
  const std::string banner_line = banner.substr(0, banner.size() - 1);
  dir.write_file("zero.arc", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const ViewerRun missing =
      run_viewer_with({"gone.arc"}, {"", "k", "left over"}, without_console(ScreenAvailability::available));
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.keys_left, 1u);  // the wait took a key
  ASSERT_FALSE(missing.frames.empty());
  // The last frame is the one on view while the program waits for the key, so it must hold all
  // three lines.
  EXPECT_EQ(missing.frames.back(), grid_showing({banner_line, "File [GONE.ARC] does not exist.",
                                                 "Press any key to continue . . . "}));
  // Standard output, the session's log, still gets the lines.
  EXPECT_EQ(missing.output, banner + "File [GONE.ARC] does not exist.\nPress any key to continue . . . \n");

  // The run-time error report waits for a key too, though both standard
  // streams are redirected.
  std::vector<std::string> keys(30, "");  // 300 ms of polls: past the pause that drops early keys
  // The wait must take "k" and leave the last key, which gives the count of 1 checked below.
  keys.insert(keys.end(), {"k", "left over"});
  const ViewerRun error = run_viewer_with({"zero.arc"}, keys, without_console(ScreenAvailability::available));
  EXPECT_EQ(error.exit_status, 9);
  EXPECT_EQ(error.keys_left, 1u);
  EXPECT_EQ(error.output.rfind(banner + "\nSubscript out of range in module ", 0), 0u) << error.output;
  ASSERT_FALSE(error.frames.empty());
  // Shows that something was drawn in the window, not which text. The wording is checked on
  // standard output above.
  EXPECT_NE(error.frames.back(), Framebuffer{});
}

TEST_F(ViewerTest, WithoutAConsoleTheFirstPictureShowsAsEver) {
  dir.write_file("p.arc", dots_archive(2));
  const ViewerRun desktop =
      run_viewer_with({"p.arc"}, {"", right, "", escape}, without_console(ScreenAvailability::available));
  // The same archive and keys with the default options, as the standard the run without a console
  // is held to.
  const ViewerRun terminal = run_viewer_with({"p.arc"}, {"", right, "", escape});
  EXPECT_EQ(desktop.exit_status, 0);
  EXPECT_EQ(desktop.frames, terminal.frames);  // the banner is cleared before any frame is shown
  EXPECT_EQ(desktop.output, terminal.output);
}

// The archive's one picture is of kind 0, which leads to a text report and needs no graphics. So
// the run ends with status 0 although no window can be opened, where drawing a real picture would
// fail with status 5.
TEST_F(ViewerTest, WithoutAConsoleOrAWindowTheTextGoesToStandardOutput) {
  dir.write_file("k.arc", archive_of({picture_record(0, 0, 0, {})}));
  const ViewerRun run =
      run_viewer_with({"k.arc"}, {escape}, without_console(ScreenAvailability::unavailable));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, banner + "check failed: 0 \n 0 \n");
  EXPECT_TRUE(run.frames.empty());
}

}  // namespace
}  // namespace egaview
