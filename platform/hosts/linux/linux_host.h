// The host of the real program: standard output as it is, the keyboard from
// standard input (a terminal in raw mode, a file or a pipe) and from the
// screen of the graphics mode, which open_screen chooses: a window, or the
// terminal itself.
#pragma once

#include <chrono>

#include "platform/hosts/host_screen.h"
#include "platform/hosts/key_queue.h"
#include "platform/hosts/linux/screen_choice.h"
#include "platform/services/host.h"
#include "platform/tty/terminal.h"
#include "platform/tty/terminal_key_decoder.h"

namespace egaview {

class LinuxHost final : public Host {
 public:
  // Reads what standard input and output are, and puts a keyboard terminal
  // in raw mode for the run. Asks the terminal where its cursor is when
  // standard input and output are the same terminal.
  explicit LinuxHost(ScreenChoice screen_choice = ScreenChoice::window_else_terminal);
  ~LinuxHost() override { restore(); }
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  void write_output(std::string_view bytes) override;
  OutputKind output_kind() const override { return output_kind_; }
  TextScreen text_screen() const override { return text_screen_; }
  Redirection redirection() const override;
  Console console() const override;
  // Keys come from a keyboard terminal on standard input and from the
  // screen when one is open; a redirected standard input is the only
  // keyboard, and the screen's key presses are then dropped. The
  // input has ended at the end of a redirected standard input, once the
  // screen was closed, and when there is neither a keyboard on standard
  // input nor a screen.
  KeyPoll next_key(int wait_ms) override;
  bool open_graphics_screen(std::string_view title) override;
  void set_title(std::string_view title) override;
  void present(const Framebuffer& frame) override;
  void restore() override;

 private:
  using Clock = std::chrono::steady_clock;

  TextScreen find_text_screen();
  bool input_has_ended() const;
  void wait_for_keys(int wait_ms);
  // The screen's wait: its key presses queued, or dropped where standard
  // input is a stream.
  void wait_for_screen_events(int wait_ms, int input_descriptor);
  void read_standard_input(int wait_ms);
  void feed_terminal_bytes(std::string_view bytes);
  Clock::time_point pending_input_deadline() const;
  void queue_terminal_keys();
  int shortened_for_pending_input(int wait_ms) const;

  ScreenChoice screen_choice_;
  InputKind input_kind_;
  OutputKind output_kind_;
  TerminalSession terminal_session_;
  TerminalKeyDecoder decoder_;
  Clock::time_point last_terminal_byte_time_{};
  Clock::time_point sequence_began_time_{};  // of the sequence the decoder holds
  TextScreen text_screen_;
  int link_round_trip_ms_ = 0;  // measured by the first query; 0 while unknown
  bool standard_input_ended_ = false;
  bool screen_closed_ = false;
  KeyQueue keys_;
  // Where the screen's key presses go to be dropped while standard input is
  // redirected; kept, so that a wait between two queued keys allocates
  // nothing.
  KeyQueue dropped_keys_;
  HostScreen screen_;
};

}  // namespace egaview
