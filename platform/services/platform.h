// Platform: every host service the viewer's procedures use, one operation
// per service. One Platform runs per program; its Host backend is
// chosen at start-up (LinuxHost for the real program, HeadlessHost in tests).
//
// A failing operation raises a run-time error (runtime_error.h) and does not
// return. end_program and the end of redirected input end the program by
// throwing ProgramEnd after the clean-up.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/console_surfaces.h"
#include "platform/services/files.h"
#include "platform/services/framebuffer.h"
#include "platform/services/host.h"
#include "platform/services/program_end.h"
#include "platform/services/runtime_error.h"
#include "platform/services/text_grid.h"
#include "platform/services/text_layout.h"

namespace egaview {

enum class DisplayMode { text, graphics };

// The text without its leading blanks, which the command tail of a DOS name
// leaves out.
std::string without_leading_blanks(std::string text);

class Platform {
 public:
  // arguments: the command-line arguments after the program name and its
  // options; name_rules: how the name they make stands for a file.
  Platform(Host& host, std::vector<std::string> arguments, NameRules name_rules = NameRules::dos_name);

  // --- Command line ---

  // The arguments joined by single blanks with leading blanks dropped and
  // a-z upper-cased; trailing blanks are kept. "" when there are none. The
  // files open this name in the spelling it was typed in (Files::name_as_typed).
  std::string command_tail() const;

  // --- Console ---
  // Text goes to the text screen found at start until the graphics mode is
  // set, then into the framebuffer's 40 x 25 grid of 8 x 8 cells (and, when
  // standard output is not a terminal, to standard output as plain lines).

  // Prints text; the cursor stays just after it.
  void print_text(std::string_view text);
  // Prints text, then ends the line.
  void print_line(std::string_view text);
  // Prints n as " " or "-", its digits, one blank; then ends the line.
  void print_number(std::int16_t n);
  // Moves the cursor to row and column, both from 1.
  void set_text_cursor(int row, int column);

  // --- Screen ---

  // Opens the graphics mode (its screen: a window, the terminal or the page) with the screen cleared to
  // colour 0 and the cursor at row 1, column 1; does nothing when it is open. Run-time error 5 when no screen
  // can be opened.
  void set_graphics_mode(std::source_location where = std::source_location::current());

  // When the program has no console of its own (started from a desktop),
  // opens the graphics mode's screen (a window) as its console: from then on
  // text goes to the screen's 40 x 25 grid, as in the graphics mode, and the
  // waits for a key take the screen's keys. Without a console and a window, text goes on to
  // standard output as plain lines. Called before the first text.
  void use_graphics_screen_when_no_console();

  // Shows title where the open screen shows a title (a window's title bar,
  // a terminal's or a web page's title) from now on; nothing while the
  // graphics mode is not open.
  void set_screen_title(std::string_view title);

  // The whole screen to colour 0; the cursor to row 1, column 1.
  void clear_screen();

  // Sets pixel (x, y) to colour. Points outside the screen are ignored; only
  // the low 8 bits of the colour count, and a colour above 15 is drawn as 15.
  // The frame is marked for presenting on every call, also for a point off
  // the screen (which at worst presents the same frame again), so that the
  // compiler can move the mark out of a loop of calls such as a run.
  void plot_pixel(int x, int y, int colour) {
    if (static_cast<unsigned>(x) < screen_width_px && static_cast<unsigned>(y) < screen_height_px) {
      const auto code = static_cast<std::uint8_t>(colour);
      frame_.pixels[static_cast<std::size_t>(y * screen_width_px + x)] = code > 15 ? 15 : code;
    }
    frame_changed_ = true;
  }

  // The screen's pixels, row-major, for a drawing that changes them in place
  // and keeps each a colour code of 0 to 15. The frame is marked for
  // presenting.
  std::span<std::uint8_t, screen_width_px * screen_height_px> pixels_to_draw() {
    frame_changed_ = true;
    return frame_.pixels;
  }

  // --- Keyboard ---

  // The key text of the next key, consumed. When no key is waiting it sleeps
  // until something arrives, so that an idle key loop never wakes, and gives
  // "" when that was no key (the window was uncovered, say). At the end of
  // redirected input, or when the window is closed, the program ends as by
  // end_program.
  std::string poll_key();

  // The status with which the end of redirected input ends the program:
  // ExitStatus::success unless a wait that ends the program anyway says
  // otherwise, so that a key and the end of input end it alike.
  void set_end_of_input_status(ExitStatus status) { end_of_input_status_ = status; }

  // --- Program end ---

  // Closes all files, closes the screen and restores the terminal, then ends
  // the program with the status (throws ProgramEnd).
  [[noreturn]] void end_program(int exit_status);
  [[noreturn]] void end_program(ExitStatus status) { end_program(static_cast<int>(status)); }

  // --- Files ---
  Files& files() { return files_; }

  // --- Run-time error report ---

  // Prints the report of error in the active display mode, closes all
  // files, waits for a key when neither standard input nor standard output
  // is redirected or when the screen is the console, and ends the program
  // with the error number as status.
  [[noreturn]] void report_runtime_error(const RuntimeError& error);

  // --- For tests ---
  const Framebuffer& framebuffer() const { return frame_; }
  DisplayMode display_mode() const { return mode_; }

 private:
  // Every console operation goes to the layout of the active display mode;
  // in the graphics mode plain standard output gets the same text too.
  template <typename Operation>
  void for_each_console_layout(Operation operation);
  // The arguments joined by single blanks.
  std::string joined_arguments() const;
  KeyPoll next_key(int wait_ms);
  void present_if_changed();
  // Opens the screen and enters the graphics mode; false when no screen
  // can be opened, and from then on without asking the host again.
  bool enter_graphics_mode();

  Host& host_;
  std::vector<std::string> arguments_;
  Files files_;
  Framebuffer frame_;
  bool frame_changed_ = false;
  DisplayMode mode_ = DisplayMode::text;
  bool graphics_screen_unavailable_ = false;
  bool graphics_screen_is_console_ = false;
  ExitStatus end_of_input_status_ = ExitStatus::success;
  TerminalSurface terminal_surface_;
  PlainSurface plain_surface_;
  TextGrid text_grid_;
  TextLayout text_layout_;  // the text screen found at start: a terminal or plain lines
  TextLayout grid_layout_;  // the graphics mode's 40 x 25 grid
};

}  // namespace egaview
