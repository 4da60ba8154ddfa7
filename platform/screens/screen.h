// A place that shows the 320 x 200 screen and gives keys: a window, a
// terminal or a web page. The host opens one when the viewer first sets the
// graphics mode (screen_choice.h picks which), presents each changed frame,
// lets it handle its events while waiting for keys, and closes it at the end.
//
// Each method states what it promises; how a screen keeps the promise is its
// own affair. A screen is used from one thread, in this order: open, then
// any number of present, set_title and wait_for_events, then close.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/services/framebuffer.h"
#include "platform/services/waits.h"

namespace egaview {

enum class ScreenState { open, closed };

class Screen {
 public:
  virtual ~Screen() = default;

  // Shows the screen, all black, with title where the screen has one (a
  // window's title bar, a page's title). False when this screen cannot be
  // shown here: no display, a terminal that cannot show pictures. After a
  // false the screen is as never opened, has left nothing behind (no
  // library started, no escape sequence written) and may be dropped. Called
  // at most once.
  virtual bool open(std::string_view title) = 0;

  // Shows title from now on where the screen has one; a screen without a
  // title ignores it. Only between open and close.
  virtual void set_title(std::string_view title) = 0;

  // Shows frame, whole, and keeps showing it until the next present: when
  // the screen is uncovered, resized or redrawn for any reason, it draws this
  // frame again by itself, with no call. Returns without waiting for the
  // display to be refreshed, so that a present never holds up the key loop.
  // The caller may change frame after the call. Only between open and close.
  virtual void present(const Framebuffer& frame) = 0;

  // Handles every event the screen has pending, then waits for the next one,
  // at most wait_ms (or without limit, given no_time_limit_ms), ending the wait early when input_descriptor
  // (unless it is no_descriptor) becomes readable; handles what arrived in the wait. Each key the user typed
  // on the screen is appended to keys as its key text, in the order typed; a screen whose keys come from
  // elsewhere (a terminal's from standard input, which the host reads) appends none. Events of the screen
  // itself (resize, exposure, a fullscreen toggle) are handled here and never become keys. The screen reads
  // nothing from input_descriptor. Returns closed from the first call after the user closed the screen (a
  // window's close button), and from then on. Only between open and close.
  virtual ScreenState wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) = 0;

  // Takes the screen away and leaves things as they were before open: the
  // window destroyed and its library ended; for a terminal, its pictures
  // deleted and its main screen back. Safe to call more than once, and on a
  // screen never opened or whose open failed. Every screen's destructor
  // closes it.
  virtual void close() = 0;
};

}  // namespace egaview
