#include "platform/screens/terminal/terminal_screen.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/services/waits.h"
#include "platform/tty/terminal.h"
#include "platform/tty/terminal_key_decoder.h"

namespace egaview {

namespace {

constexpr std::string_view enter_bytes = "\x1b[?1049h\x1b[?25l";

// A picture cut short by a signal is ended first (ST), so that what follows
// is read as commands again.
std::string leave_bytes(PictureProtocol protocol) {
  std::string bytes = "\x1b\\";
  // Only kitty knows its deletion; other terminals could show it as text.
  if (protocol == PictureProtocol::kitty) bytes += kitty_picture_deletion;
  // Cleared first: a terminal without an alternate screen (the Linux
  // console) would keep showing the picture.
  bytes += "\x1b[m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
  return bytes;
}

// The answers that come within the answer wait. A sequence begun when the
// wait ends is read to its end, within its own bound; one that does not end
// by then is dropped, never taken for keys. A lone ESC that nothing follows
// for the Esc time-out is the Esc key, as anywhere.
TerminalAnswers ask_terminal(int in_fd, int out_fd, int answer_wait_ms, std::string& early_input) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answer_wait_ms);
  const Clock::time_point sequence_deadline =
      deadline + std::chrono::milliseconds(unfinished_sequence_bound_ms);
  write_all(out_fd, terminal_queries);
  std::string bytes;
  Clock::time_point last_byte_time = Clock::now();
  for (;;) {
    ReadAnswers read = read_terminal_answers(bytes);
    const bool lone_escape = read.unfinished == "\x1b";
    Clock::time_point until = read.unfinished.empty() ? deadline : sequence_deadline;
    if (lone_escape)
      until = std::max(deadline, last_byte_time + std::chrono::milliseconds(escape_timeout_ms));
    const int left_ms = milliseconds_left(until);
    const InputOutcome outcome =
        read.complete || left_ms == 0 ? InputOutcome::ended : read_available(in_fd, left_ms, bytes);
    if (outcome == InputOutcome::ended) {
      early_input += read.other_input;
      if (lone_escape) early_input += read.unfinished;
      return read.answers;
    }
    if (outcome == InputOutcome::bytes) last_byte_time = Clock::now();
  }
}

bool inside_multiplexer(const TerminalAnswers& answers) {
  const char* tmux = std::getenv("TMUX");
  const char* screen = std::getenv("STY");
  return answers.name.starts_with("tmux") || answers.name.starts_with("screen") || (tmux && *tmux) ||
         (screen && *screen);
}

}  // namespace

PictureMode choose_picture_mode(const TerminalAnswers& answers, bool cell_size_known, const char* colorterm) {
  if (cell_size_known && answers.kitty_graphics) return {PictureProtocol::kitty, SymbolColours::direct};
  if (cell_size_known && answers.sixel) return {PictureProtocol::sixel, SymbolColours::direct};
  const std::string_view offered = colorterm ? colorterm : "";
  const bool direct = answers.direct_colour || offered == "truecolor" || offered == "24bit";
  return {PictureProtocol::symbols, direct ? SymbolColours::direct : SymbolColours::palette_256};
}

std::optional<PixelExtent> trusted_cell_size(const TerminalAnswers& answers, int columns, int rows,
                                             PixelExtent kernel_pixels, bool inside_multiplexer) {
  if (columns < 1 || rows < 1) return std::nullopt;
  const auto cell_of = [&](PixelExtent area) {
    return PixelExtent{bounded_figure(area.width_px / columns, max_cell_side_px),
                       bounded_figure(area.height_px / rows, max_cell_side_px)};
  };
  if (!inside_multiplexer && kernel_pixels.width_px >= columns && kernel_pixels.height_px >= rows) {
    return cell_of(kernel_pixels);
  }
  if (answers.cell_size) return answers.cell_size;
  if (answers.text_area && answers.text_area->width_px >= columns && answers.text_area->height_px >= rows) {
    return cell_of(*answers.text_area);
  }
  return std::nullopt;
}

namespace {

class TerminalScreen final : public Screen {
 public:
  TerminalScreen(int in_fd, int out_fd, AnswerChannel channel, int link_round_trip_ms)
      : in_fd_(in_fd), out_fd_(out_fd), channel_(channel), link_round_trip_ms_(link_round_trip_ms) {}
  ~TerminalScreen() override { close(); }

  bool open(std::string_view title) override;
  void set_title(std::string_view) override {}
  void present(const Framebuffer& frame) override;
  ScreenState wait_for_events(int wait_ms, int input_descriptor, std::deque<std::string>& keys) override;
  void close() override;

 private:
  void measure();
  void redraw_if_requested();
  void draw(bool whole_screen);

  int in_fd_;
  int out_fd_;
  AnswerChannel channel_;
  int link_round_trip_ms_;
  bool open_ = false;
  TerminalAnswers answers_;
  bool inside_multiplexer_ = false;
  TerminalGeometry geometry_;
  PictureMode mode_;
  Framebuffer frame_;
  bool drawn_ = false;
  std::deque<std::string> early_keys_;
};

bool TerminalScreen::open(std::string_view) {
  if (!isatty(out_fd_)) return false;
  // Before anything changes on the terminal, the way back is known to the
  // session. Asked on the alternate screen: a terminal that does not know a
  // query shows it there at worst, and that is cleared.
  set_graphics_screen_bytes(out_fd_, leave_bytes(PictureProtocol::symbols), enter_bytes);
  open_ = true;
  write_all(out_fd_, enter_bytes);
  if (channel_ == AnswerChannel::keyboard_is_the_terminal) {
    std::string early_input;
    answers_ = ask_terminal(in_fd_, out_fd_, terminal_answer_timeout_ms + link_round_trip_ms_, early_input);
    TerminalKeyDecoder decoder;
    decoder.feed(early_input);
    decoder.input_idle();
    while (std::optional<std::string> key = decoder.take_key()) early_keys_.push_back(std::move(*key));
  }
  inside_multiplexer_ = inside_multiplexer(answers_);
  measure();
  mode_ = choose_picture_mode(answers_, geometry_.cell_size.has_value(), std::getenv("COLORTERM"));
  set_graphics_screen_bytes(out_fd_, leave_bytes(mode_.protocol), enter_bytes);
  write_all(out_fd_, "\x1b[2J");
  return true;
}

void TerminalScreen::close() {
  if (!open_) return;
  open_ = false;
  leave_graphics_screen();
}

void TerminalScreen::measure() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size = winsize{24, 80, 0, 0};
  }
  geometry_.columns = bounded_figure(size.ws_col, max_grid_side_cells);
  geometry_.rows = bounded_figure(size.ws_row, max_grid_side_cells);
  const PixelExtent kernel_pixels{bounded_figure(size.ws_xpixel, max_text_area_side_px),
                                  bounded_figure(size.ws_ypixel, max_text_area_side_px)};
  geometry_.cell_size =
      trusted_cell_size(answers_, geometry_.columns, geometry_.rows, kernel_pixels, inside_multiplexer_);
}

void TerminalScreen::present(const Framebuffer& frame) {
  frame_ = frame;
  draw(!drawn_);
  drawn_ = true;
}

// A resize (SIGWINCH) ends the wait early; the picture is drawn anew for the
// new size and the wait goes on.
ScreenState TerminalScreen::wait_for_events(int wait_ms, int input_descriptor,
                                            std::deque<std::string>& keys) {
  redraw_if_requested();
  if (!early_keys_.empty()) {
    keys.insert(keys.end(), early_keys_.begin(), early_keys_.end());
    early_keys_.clear();
    return ScreenState::open;
  }
  const WaitDeadline deadline(wait_ms);
  for (;;) {
    const int poll_wait_ms = deadline.left_ms();
    if (poll_wait_ms == 0) break;
    pollfd readable{input_descriptor, POLLIN, 0};
    const nfds_t count = input_descriptor == no_descriptor ? 0 : 1;
    if (poll(&readable, count, poll_wait_ms) >= 0 || errno != EINTR) break;
    redraw_if_requested();
  }
  redraw_if_requested();
  return ScreenState::open;
}

void TerminalScreen::redraw_if_requested() {
  if (!take_redraw_request()) return;
  measure();
  if (drawn_) draw(true);
}

// The whole screen is cleared when the picture moves (a resize) or may have
// been written over (a resumption); otherwise each picture replaces the
// last where it stands.
void TerminalScreen::draw(bool whole_screen) {
  std::string bytes;
  if (whole_screen) {
    if (mode_.protocol == PictureProtocol::kitty) bytes += kitty_picture_deletion;
    bytes += "\x1b[2J";
  }
  const std::optional<PicturePlacement> placement = place_picture(mode_.protocol, geometry_);
  if (placement) {
    const ScaledPicture picture = scale_picture(frame_, placement->width, placement->height);
    switch (mode_.protocol) {
      case PictureProtocol::kitty: bytes += kitty_picture(picture, *placement); break;
      case PictureProtocol::sixel: bytes += sixel_picture(picture, *placement); break;
      case PictureProtocol::symbols: bytes += symbol_picture(picture, *placement, mode_.colours); break;
    }
  }
  write_all(out_fd_, bytes);
}

}  // namespace

std::unique_ptr<Screen> make_terminal_screen(int in_fd, int out_fd, AnswerChannel channel,
                                             int link_round_trip_ms) {
  return std::make_unique<TerminalScreen>(in_fd, out_fd, channel, link_round_trip_ms);
}

std::unique_ptr<Screen> make_terminal_screen(int link_round_trip_ms) {
  const AnswerChannel channel = same_terminal(STDIN_FILENO, STDOUT_FILENO)
                                    ? AnswerChannel::keyboard_is_the_terminal
                                    : AnswerChannel::none;
  return make_terminal_screen(STDIN_FILENO, STDOUT_FILENO, channel, link_round_trip_ms);
}

}  // namespace egaview
