#include "platform/tty/terminal_key_decoder.h"

#include <algorithm>

#include "platform/services/key_texts.h"

namespace egaview {

namespace {

constexpr char escape = '\x1b';

// The n-th function key, from 1.
constexpr std::string_view function_key(int n) {
  return key_text::function_keys[static_cast<std::size_t>(n - 1)];
}

std::string ordinary_key(char byte) {
  switch (byte) {
    case '\n':  // Ctrl+J, or Enter on a terminal that still turns CR into LF
      return "\r";
    case '\x7f':  // Backspace on most terminals
      return "\b";
    default: return std::string(1, byte);
  }
}

// Parameter and intermediate bytes may stand between the introducer and the
// final byte of a sequence; rxvt ends its Shift forms with '$', which
// ECMA-48 counts as an intermediate byte.
bool is_final_byte(char byte) { return (byte >= 0x40 && byte <= 0x7e) || byte == '$'; }
bool is_inner_byte(char byte) { return byte >= 0x20 && byte <= 0x3f; }

// ESC [ A, ESC O A, ESC [ 1 ; 5 A and rxvt's ESC [ a / ESC O a.
std::optional<std::string_view> lettered_key(char final_byte) {
  switch (final_byte) {
    case 'A':
    case 'a': return key_text::up;
    case 'B':
    case 'b': return key_text::down;
    case 'C':
    case 'c': return key_text::right;
    case 'D':
    case 'd': return key_text::left;
    case 'H': return key_text::home;
    case 'F': return key_text::end;
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return std::nullopt;
  }
}

// The keypad in application mode (ESC O t for its 4): the keys that are
// the arrows, Home and End with NumLock off. A terminal sends these for the
// keypad's arrows (rxvt) or for its digits (xterm, with NumLock on) alike;
// they are taken for the arrows, which the keys show. Its other keys give
// nothing.
std::optional<std::string_view> application_keypad_key(char final_byte) {
  switch (final_byte) {
    case 'x': return key_text::up;
    case 'r': return key_text::down;
    case 't': return key_text::left;
    case 'v': return key_text::right;
    case 'w': return key_text::home;
    case 'q': return key_text::end;
    default: return std::nullopt;
  }
}

// ESC [ n ~ and its rxvt variants ending in '^', '$' or '@'.
std::optional<std::string_view> numbered_key(int number) {
  switch (number) {
    case 1:
    case 7: return key_text::home;
    case 2: return key_text::insert;
    case 3: return key_text::delete_key;
    case 4:
    case 8: return key_text::end;
    case 5: return key_text::page_up;
    case 6: return key_text::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(number - 11);
    case 23: return key_text::function_keys[10];
    case 24: return key_text::function_keys[11];
    default: return std::nullopt;
  }
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
std::optional<std::string_view> linux_console_key(char final_byte) {
  if (final_byte >= 'A' && final_byte <= 'E') return function_key(final_byte - 'A' + 1);
  return std::nullopt;
}

// The first number of parameters such as "15;2"; 0 when there is none.
int first_parameter(std::string_view parameters) {
  int number = 0;
  for (const char c : parameters.substr(0, parameters.find(';'))) {
    number = number * 10 + (c - '0');
    if (number > 99) return 0;  // no key has a number this large
  }
  return number;
}

// ESC P (DCS), ESC X (SOS), ESC ] (OSC), ESC ^ (PM) and ESC _ (APC) begin
// a control string.
bool begins_control_string(char byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

// Digits, ';', digits.
bool is_number_pair(std::string_view parameters) {
  const std::size_t separator = parameters.find(';');
  if (separator == std::string_view::npos || separator == 0 || separator + 1 == parameters.size())
    return false;
  return std::all_of(parameters.begin(), parameters.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; }) &&
         parameters.find(';', separator + 1) == std::string_view::npos;
}

// xterm's F3 with Shift, Alt, Ctrl or Meta: ESC [ 1 ; m R, m from 2 to 16.
bool is_modified_f3(std::string_view parameters) {
  if (!parameters.starts_with("1;")) return false;
  const std::string_view modifier = parameters.substr(2);
  if (modifier.empty() || modifier.size() > 2) return false;
  const int value = first_parameter(modifier);
  return value >= 2 && value <= 16;
}

std::optional<std::string_view> sequence_key(char introducer, std::string_view parameters, char final_byte) {
  if (introducer == '[' && parameters == "[") return linux_console_key(final_byte);
  const bool plain_parameters = std::all_of(parameters.begin(), parameters.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
  if (!plain_parameters) return std::nullopt;
  if (const std::optional<std::string_view> key = lettered_key(final_byte)) return key;
  if (introducer == 'O') return application_keypad_key(final_byte);
  const bool numbered_form = final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@';
  if (introducer == '[' && numbered_form) return numbered_key(first_parameter(parameters));
  return std::nullopt;
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes) {
  for (const char byte : bytes) decode(byte);
}

void TerminalKeyDecoder::decode(char byte) {
  if (control_string_ != ControlString::none) {
    continue_control_string(byte);
    return;
  }
  if (skipping_sequence_) {
    if (is_inner_byte(byte)) return;
    skipping_sequence_ = false;
    if (is_final_byte(byte)) return;
  }
  if (!pending_.empty()) {
    continue_sequence(byte);
    return;
  }
  if (byte == escape) {
    pending_ = byte;
    return;
  }
  keys_.push_back(ordinary_key(byte));
}

void TerminalKeyDecoder::continue_sequence(char byte) {
  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_ += byte;
    } else if (begins_control_string(byte)) {
      pending_.clear();
      control_string_ = ControlString::body;
    } else if (byte == escape) {
      keys_.emplace_back(1, escape);
    } else {
      pending_.clear();
      keys_.push_back(ordinary_key(byte));
    }
    return;
  }
  // ESC [ [ is the Linux console's prefix of F1-F5, not a final byte.
  if (pending_ == "\x1b[" && byte == '[') {
    pending_ += byte;
    return;
  }
  if (is_final_byte(byte)) {
    pending_ += byte;
    finish_sequence();
    return;
  }
  if (is_inner_byte(byte)) {
    if (pending_.size() == max_sequence_length) {
      pending_.clear();
      skipping_sequence_ = true;
      return;
    }
    pending_ += byte;
    return;
  }
  // A control byte cannot be part of a sequence: the unfinished one is
  // dropped and the byte stands for itself.
  pending_.clear();
  decode(byte);
}

// A control string ends at ST (ESC \, "\x1b\\") or BEL; CAN and SUB cancel it, and
// any other ESC ends it and begins a sequence of its own.
void TerminalKeyDecoder::continue_control_string(char byte) {
  if (control_string_ == ControlString::escape_in_body) {
    control_string_ = ControlString::none;
    if (byte == '\\') return;
    pending_ = escape;
    if (byte != escape) decode(byte);
    return;
  }
  if (byte == escape) {
    control_string_ = ControlString::escape_in_body;
  } else if (byte == '\a' || byte == '\x18' || byte == '\x1a') {
    control_string_ = ControlString::none;
  }
}

void TerminalKeyDecoder::finish_sequence() {
  const std::string_view sequence = pending_;
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  const bool cursor_report = sequence[1] == '[' && sequence.back() == 'R' && is_number_pair(parameters) &&
                             (cursor_report_owed_ || !is_modified_f3(parameters));
  if (cursor_report) {
    cursor_report_owed_ = false;
  } else if (const std::optional<std::string_view> key =
                 sequence_key(sequence[1], parameters, sequence.back())) {
    keys_.emplace_back(*key);
  }
  pending_.clear();
}

void TerminalKeyDecoder::input_idle() {
  if (pending_.size() != 1) return;
  keys_.emplace_back(1, escape);
  pending_.clear();
}

void TerminalKeyDecoder::drop_unfinished() {
  input_idle();
  pending_.clear();
  skipping_sequence_ = false;
  control_string_ = ControlString::none;
}

std::optional<std::string> TerminalKeyDecoder::take_key() {
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace egaview
