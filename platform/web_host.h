// The host of the viewer in a web page: the page's text element is the text
// screen, a terminal of 80 x 25 cells that takes the console's bytes as they
// are; its canvas is the graphics screen; its keys, buttons and swipes are
// the keyboard. The page (web/index.html) provides these as Module.page; the
// host waits for the page's events by yielding to the browser (Asyncify).
#pragma once

#include <vector>

#include "platform/host.h"

namespace egaview {

class WebHost final : public Host {
 public:
  // Gives the page's text screen its size and clears it.
  WebHost();

  void write_output(std::string_view bytes) override;
  OutputKind output_kind() const override { return OutputKind::terminal; }
  TextScreen text_screen() const override;
  // The page is the console: keys are awaited after a run-time error report.
  Redirection redirection() const override { return {}; }
  // The page's keys in the order typed. The input has ended once the page
  // asked the run to end (it was given another archive).
  KeyPoll next_key(int wait_ms) override;
  bool open_window(std::string_view title) override;
  void present(const Framebuffer& frame) override;
  void restore() override;

 private:
  // The page's next key press that has a key text; "" when none is waiting.
  std::string take_key();

  // The frame as the canvas takes it: 4 bytes a pixel, red, green, blue and
  // an opaque alpha.
  std::vector<std::uint8_t> canvas_pixels_;
  bool screen_open_ = false;
};

}  // namespace egaview
