/*
 * Routes the program's text, graphics screen, keys and end through the host. Each console call
 * runs on the layout of the current mode, and then both surfaces send what they gathered. In
 * graphics mode text goes into the frame, which a key wait presents first if it has changed.
 * Ending the program closes the files, restores the host and then throws ProgramEnd, so code in
 * between must let that exception through.
 */
#include "platform/services/platform.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

namespace egaview {

namespace {

constexpr int plain_line_width = 80;

// Keys typed before the run-time error report are thrown away during this
// pause, so that the report is not dismissed by a key meant for the viewer.
constexpr auto discard_pause = std::chrono::milliseconds(200);

TextLayout make_text_layout(Host& host, TerminalSurface& terminal, PlainSurface& plain) {
  if (host.output_kind() == OutputKind::plain) return TextLayout(plain_line_width, grid_scroll_rows, &plain);
  const TextScreen screen = host.text_screen();
  TextLayout layout(screen.columns, screen.rows, &terminal);
  layout.assume_cursor(screen.cursor_row, screen.cursor_column);
  return layout;
}

}  // namespace

std::string without_leading_blanks(std::string text) {
  // For an empty or all-blank text the search gives npos, which min turns into the size, so
  // everything is erased; "  A" loses two characters.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

Platform::Platform(Host& host, std::vector<std::string> arguments, NameRules name_rules)
    : host_(host),
      arguments_(std::move(arguments)),
      terminal_surface_(host),
      plain_surface_(host),
      text_grid_(frame_, frame_changed_),
      text_layout_(make_text_layout(host, terminal_surface_, plain_surface_)),
      grid_layout_(grid_columns, grid_scroll_rows, &text_grid_) {
  // A host path keeps its leading blanks; DOS dropped them from the tail.
  files_.name_as_typed(
      command_tail(),
      name_rules == NameRules::host_path ? joined_arguments() : without_leading_blanks(joined_arguments()),
      name_rules);
}

std::string Platform::command_tail() const {
  std::string tail = without_leading_blanks(joined_arguments());
  // Only a to z change, whatever the locale, so the bytes of non-ASCII names stay as typed.
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return tail;
}

std::string Platform::joined_arguments() const {
  std::string joined;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments_[i];
  }
  return joined;
}

template <typename Operation>
void Platform::for_each_console_layout(Operation operation) {
  if (mode_ == DisplayMode::text) {
    operation(text_layout_);
  } else {
    operation(grid_layout_);
    // Redirected output still gets a plain copy of the text; a terminal gets none while the
    // graphics mode is on.
    if (host_.output_kind() == OutputKind::plain) operation(text_layout_);
  }
  // What the call printed goes out now, in one write.
  terminal_surface_.send();
  plain_surface_.send();
}

void Platform::print_text(std::string_view text) {
  for_each_console_layout([&](TextLayout& layout) { layout.print(text); });
}

void Platform::print_line(std::string_view text) {
  for_each_console_layout([&](TextLayout& layout) {
    layout.print(text);
    layout.line_end();
  });
}

void Platform::print_number(std::int16_t n) {
  const int value = n;
  // An int holds the negation of -32768, which std::int16_t cannot; 5 prints as " 5 " and -5 as
  // "-5 ".
  const std::string digits = std::to_string(value < 0 ? -value : value);
  print_line((value < 0 ? "-" : " ") + digits + " ");
}

void Platform::set_text_cursor(int row, int column) {
  for_each_console_layout([&](TextLayout& layout) { layout.set_cursor(row, column); });
}

bool Platform::enter_graphics_mode() {
  // The host opens its screen at most once a run.
  if (graphics_screen_unavailable_) return false;
  if (!host_.open_graphics_screen("egaview - " + command_tail())) {
    // A refusal is remembered, so later calls fail at once without asking the host again.
    graphics_screen_unavailable_ = true;
    return false;
  }
  mode_ = DisplayMode::graphics;
  text_grid_.clear();
  grid_layout_.assume_cursor(1, 1);
  return true;
}

void Platform::set_graphics_mode(std::source_location where) {
  if (mode_ == DisplayMode::graphics) return;
  if (!enter_graphics_mode()) raise_runtime_error(ErrorCode::illegal_function_call, where);
}

void Platform::use_graphics_screen_when_no_console() {
  // The order matters: the screen is opened only for a host without a console that is still in
  // text mode. The flag makes the error report wait for a key even when redirected.
  if (host_.console() == Console::none && mode_ == DisplayMode::text && enter_graphics_mode())
    graphics_screen_is_console_ = true;
}

void Platform::set_screen_title(std::string_view title) {
  if (mode_ == DisplayMode::graphics) host_.set_title(title);
}

void Platform::clear_screen() {
  for_each_console_layout([](TextLayout& layout) { layout.clear(); });
}

KeyPoll Platform::next_key(int wait_ms) {
  present_if_changed();
  return host_.next_key(wait_ms);
}

std::string Platform::poll_key() {
  KeyPoll poll = next_key(no_time_limit_ms);
  // end_program throws, so the return is reached only with a key or without one, which gives an
  // empty string.
  if (poll.outcome == PollOutcome::input_ended) end_program(end_of_input_status_);
  return poll.outcome == PollOutcome::key ? std::move(poll.key) : std::string();
}

void Platform::present_if_changed() {
  if (mode_ == DisplayMode::graphics && frame_changed_) {
    host_.set_screen_text(text_grid_.text());
    host_.present(frame_);
    frame_changed_ = false;
  }
}

void Platform::end_program(int exit_status) {
  files_.close_all_files();
  host_.restore();
  throw ProgramEnd{exit_status};
}

void Platform::report_runtime_error(const RuntimeError& error) {
  print_line("");
  print_text(std::string(error_message(error.code)) + " in module " + error_module_name(error.where) +
             " at address " + error_address(error.where));
  print_line("");
  files_.close_all_files();

  const Redirection redirection = host_.redirection();
  if ((!redirection.input && !redirection.output) || graphics_screen_is_console_) {
    print_line("");
    print_text("Hit any key to return to system");
    const auto pause_end = std::chrono::steady_clock::now() + discard_pause;
    PollOutcome outcome = PollOutcome::nothing;
    // A key cuts a wait short, so the time left is worked out again until the pause is over. The
    // end of the input stops it early and also skips the wait below.
    for (auto left = pause_end - std::chrono::steady_clock::now();
         outcome != PollOutcome::input_ended && left.count() > 0;
         left = pause_end - std::chrono::steady_clock::now()) {
      // Rounded up, so that 0.3 ms left waits 1 ms instead of spinning on zero waits.
      outcome =
          next_key(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())).outcome;
    }
    while (outcome != PollOutcome::input_ended) {
      // Even a wait without limit can return for a screen event, so only a key or the end of the
      // input leaves the loop.
      outcome = next_key(no_time_limit_ms).outcome;
      if (outcome == PollOutcome::key) break;
    }
    print_line("");
  }
  // The error code becomes the exit status.
  end_program(static_cast<int>(error.code));
}

}  // namespace egaview
