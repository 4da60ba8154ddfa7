// The host of the viewer in a web page (web/index.html, which provides the
// page's side as Module.page): the page's text element is the text screen,
// a terminal of 80 x 25 cells that takes the console's bytes as they are;
// its canvas is the graphics screen (web_screen.h); its keys, buttons and
// swipes are the keyboard (web_page_keys.h). While it waits for keys the
// viewer yields to the browser.
#pragma once

#include "platform/hosts/host_screen.h"
#include "platform/hosts/key_queue.h"
#include "platform/services/host.h"

namespace egaview {

class WebHost final : public Host {
 public:
  // Gives the page's text screen its size and clears it.
  WebHost();
  ~WebHost() override { restore(); }
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void write_output(std::string_view bytes) override;
  OutputKind output_kind() const override { return OutputKind::terminal; }
  TextScreen text_screen() const override;
  // The page is the console: reports wait for a key.
  Redirection redirection() const override { return {}; }
  // The page's keys in the order typed, through the screen once it is open;
  // waiting without limit given no_time_limit_ms. The input has ended once
  // the page asked the run to end.
  KeyPoll next_key(int wait_ms) override;
  bool open_graphics_screen(std::string_view title) override;
  void set_title(std::string_view title) override;
  void present(const Framebuffer& frame) override;
  // The page reads out what the canvas's text says (a report over the
  // picture) in place of the picture's place and size.
  void set_screen_text(std::string_view text) override;
  void restore() override;

 private:
  HostScreen screen_;
  KeyQueue keys_;
  bool run_ended_ = false;
};

}  // namespace egaview
