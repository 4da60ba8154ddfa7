#include "platform/hosts/linux/linux_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/services/waits.h"

namespace egaview {

namespace {

// How long the terminal may take to tell where its cursor is. Every terminal
// answers at once, so the wait is the link's round trip: long enough for a
// terminal a second away each way. Only a terminal that answers nothing
// costs the whole wait, once.
constexpr int cursor_query_timeout_ms = 2000;

// A closed standard descriptor would go to the next file opened: the archive
// file would then receive the console output. /dev/null takes its place.
void occupy_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) == -1) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened != fd && opened >= 0) close(opened);
    }
  }
}

}  // namespace

LinuxHost::LinuxHost(ScreenChoice screen_choice)
    : screen_choice_(screen_choice),
      input_kind_(classify_input(STDIN_FILENO)),
      output_kind_(isatty(STDOUT_FILENO) ? OutputKind::terminal : OutputKind::plain),
      terminal_session_(STDIN_FILENO,
                        input_kind_ == InputKind::terminal ? KeyboardMode::raw : KeyboardMode::unchanged) {
  occupy_closed_standard_descriptors();
  text_screen_ = find_text_screen();
}

TextScreen LinuxHost::find_text_screen() {
  const TerminalSize size = terminal_size(STDOUT_FILENO);
  TextScreen screen{size.columns, size.rows, size.rows, 1};
  if (input_kind_ != InputKind::terminal || !same_terminal(STDIN_FILENO, STDOUT_FILENO)) return screen;
  std::string early_input;
  const std::optional<CursorAnswer> cursor =
      query_cursor_position(STDIN_FILENO, STDOUT_FILENO, cursor_query_timeout_ms, early_input);
  if (!cursor) decoder_.expect_cursor_report();
  if (!early_input.empty()) feed_terminal_bytes(early_input);
  if (cursor) {
    screen.cursor_row = std::clamp(cursor->position.row, 1, screen.rows);
    screen.cursor_column = std::clamp(cursor->position.column, 1, screen.columns);
    link_round_trip_ms_ = cursor->round_trip_ms;
  }
  return screen;
}

void LinuxHost::write_output(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

Console LinuxHost::console() const {
  return input_kind_ == InputKind::none && output_kind_ != OutputKind::terminal ? Console::none
                                                                                : Console::own;
}

Redirection LinuxHost::redirection() const {
  return {input_kind_ != InputKind::terminal, output_kind_ != OutputKind::terminal};
}

// With keys queued, the screen's events are still handled between them
// (a wait of none, standard input left for later), so that a long run of
// typed keys never leaves the window system unanswered.
KeyPoll LinuxHost::next_key(int wait_ms) {
  if (keys_.empty()) {
    wait_for_keys(wait_ms);
  } else if (screen_ && !input_has_ended()) {
    wait_for_screen_events(0, no_descriptor);
  }
  return take_queued_key(keys_, input_has_ended() ? PollOutcome::input_ended : PollOutcome::nothing);
}

bool LinuxHost::input_has_ended() const {
  return standard_input_ended_ || screen_closed_ || (input_kind_ == InputKind::none && !screen_);
}

// With a screen open, standard input is only looked at and the screen waits
// for its events and standard input together; without one, standard input
// is waited for.
void LinuxHost::wait_for_keys(int wait_ms) {
  if (input_has_ended()) return;
  if (input_kind_ != InputKind::none) read_standard_input(screen_ ? 0 : wait_ms);
  if (screen_) {
    const int screen_wait_ms = keys_.empty() ? shortened_for_pending_input(wait_ms) : 0;
    const int input_descriptor =
        input_kind_ != InputKind::none && !standard_input_ended_ ? STDIN_FILENO : no_descriptor;
    wait_for_screen_events(screen_wait_ms, input_descriptor);
    // The wait may have ended for standard input, or for a pending ESC.
    if (keys_.empty() && input_descriptor != no_descriptor) read_standard_input(0);
  }
}

void LinuxHost::wait_for_screen_events(int wait_ms, int input_descriptor) {
  // A redirected standard input is the only keyboard: the screen's key
  // presses are handled (so that it stays responsive) and dropped.
  std::deque<std::string>& screen_keys = input_kind_ == InputKind::stream ? dropped_keys_ : keys_;
  if (screen_->wait_for_events(wait_ms, input_descriptor, screen_keys) == ScreenState::closed) {
    screen_closed_ = true;
  }
  dropped_keys_.clear();
}

void LinuxHost::read_standard_input(int wait_ms) {
  const bool terminal = input_kind_ == InputKind::terminal;
  std::string bytes;
  switch (read_available(STDIN_FILENO, terminal ? shortened_for_pending_input(wait_ms) : wait_ms, bytes)) {
    case InputOutcome::bytes:
      if (terminal) {
        feed_terminal_bytes(bytes);
      } else {
        for (const char byte : bytes) keys_.emplace_back(1, byte);
      }
      break;
    case InputOutcome::ended: standard_input_ended_ = true; break;
    case InputOutcome::nothing: break;
  }
  if (terminal) queue_terminal_keys();
}

void LinuxHost::feed_terminal_bytes(std::string_view bytes) {
  const bool sequence_went_on = decoder_.sequence_begun();
  decoder_.feed(bytes);
  last_terminal_byte_time_ = Clock::now();
  if (!sequence_went_on) sequence_began_time_ = last_terminal_byte_time_;
}

// When the pending input settles: a lone ESC becomes the Esc key after the
// Esc time-out, a begun sequence is dropped at its bound.
LinuxHost::Clock::time_point LinuxHost::pending_input_deadline() const {
  if (decoder_.sequence_begun()) {
    return sequence_began_time_ + std::chrono::milliseconds(unfinished_sequence_bound_ms);
  }
  return last_terminal_byte_time_ + std::chrono::milliseconds(escape_timeout_ms);
}

void LinuxHost::queue_terminal_keys() {
  if (decoder_.awaiting_more_bytes() && Clock::now() >= pending_input_deadline()) {
    if (decoder_.sequence_begun()) {
      decoder_.drop_unfinished();
    } else {
      decoder_.input_idle();
    }
  }
  while (std::optional<std::string> key = decoder_.take_key()) keys_.push_back(std::move(*key));
}

// A wait ends no later than the pending input settles, so that the Esc key
// is not held back longer than its time-out.
int LinuxHost::shortened_for_pending_input(int wait_ms) const {
  if (!decoder_.awaiting_more_bytes()) return wait_ms;
  const int left_ms = milliseconds_left(pending_input_deadline());
  return wait_ms == no_time_limit_ms ? left_ms : std::min(left_ms, wait_ms);
}

bool LinuxHost::open_graphics_screen(std::string_view title) {
  screen_ = open_screen(title, screen_choice_, link_round_trip_ms_);
  return static_cast<bool>(screen_);
}

void LinuxHost::set_title(std::string_view title) { screen_.set_title(title); }

void LinuxHost::present(const Framebuffer& frame) { screen_.present(frame); }

void LinuxHost::restore() {
  screen_.close();
  terminal_session_.restore();
}

}  // namespace egaview
