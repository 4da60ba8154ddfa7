// The host backend behind Platform: standard output, the keyboard and the
// screen of the graphics mode. Platform holds everything the two backends
// share (console layout, text grid, framebuffer, files); a backend only moves
// bytes, keys and frames. LinuxHost (terminal, pipes, the screen that
// open_screen picks) serves the real program, HeadlessHost (scripted keys,
// captured output, in-memory frames) the tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/framebuffer.h"
#include "platform/services/waits.h"

namespace egaview {

// What standard output is: a terminal takes cursor movement and keeps a
// screen; anything else gets the same text as plain lines.
enum class OutputKind { terminal, plain };

// The terminal's text screen as found at start: its size and where the cursor
// stands, 1-based.
struct TextScreen {
  int columns = 80;
  int rows = 25;
  int cursor_row = 1;
  int cursor_column = 1;
};

enum class PollOutcome {
  key,          // a key text arrived
  nothing,      // no key within the wait
  input_ended,  // redirected input is at its end, or the window was closed
};

struct KeyPoll {
  PollOutcome outcome = PollOutcome::nothing;
  std::string key;  // the key text when outcome is key: one character, or NUL and a scan code
};

// Whether standard input and output are redirected away from the console;
// the run-time error report waits for a key only when neither is.
struct Redirection {
  bool input = false;
  bool output = false;
};

// Whether the program has a console of its own: a terminal on standard
// output, or standard input a keyboard, a file or a pipe. Started from a
// desktop's menu or a file manager it has none: standard input is /dev/null
// or closed and standard output goes to the session's log.
enum class Console { own, none };

class Host {
 public:
  virtual ~Host() = default;

  virtual Console console() const { return Console::own; }

  // Writes bytes to standard output as they are. A failed write (a closed
  // pipe) is dropped: there is nowhere left to report it.
  virtual void write_output(std::string_view bytes) = 0;

  virtual OutputKind output_kind() const = 0;

  // Only meaningful when output_kind() is terminal.
  virtual TextScreen text_screen() const = 0;

  virtual Redirection redirection() const = 0;

  // The next key typed, in the order typed across all key sources, waiting
  // at most wait_ms for one. Never blocks longer; given no_time_limit_ms
  // (waits.h), the wait lasts until something arrives: a key, an event of
  // the screen (which may be no key) or the end of the input.
  virtual KeyPoll next_key(int wait_ms) = 0;

  // Opens the screen of the graphics mode (screen.h), titled title; false
  // when no screen can be shown (no display, and standard output no
  // terminal). Called at most once per run.
  virtual bool open_graphics_screen(std::string_view title) = 0;

  // Titles the open screen (screen.h says where a title shows).
  virtual void set_title(std::string_view title) = 0;

  // Shows the framebuffer on the open screen.
  virtual void present(const Framebuffer& frame) = 0;

  // The text the graphics mode shows on the screen (TextGrid::text), given
  // before each present: a host whose screen is also read out, the web
  // page's, passes it on; the others show the pixels alone.
  virtual void set_screen_text(std::string_view) {}

  // Puts the host back as found at start: the screen closed (a terminal's
  // main screen back) and the terminal's modes restored. Safe to call more than once.
  virtual void restore() = 0;
};

}  // namespace egaview
