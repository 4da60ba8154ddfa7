#include "platform/terminal_key_decoder.h"

#include <algorithm>

namespace egaview {

namespace {

constexpr char escape = '\x1b';

// BIOS scan codes of the extended keys.
namespace scan {
constexpr char up = '\x48';
constexpr char down = '\x50';
constexpr char left = '\x4b';
constexpr char right = '\x4d';
constexpr char home = '\x47';
constexpr char end = '\x4f';
constexpr char page_up = '\x49';
constexpr char page_down = '\x51';
constexpr char insert = '\x52';
constexpr char delete_key = '\x53';
constexpr char f1 = '\x3b';  // F2-F10 follow in order
constexpr char f11 = '\x85';
constexpr char f12 = '\x86';
}  // namespace scan

constexpr char function_key(int n) { return static_cast<char>(scan::f1 + n - 1); }

std::string extended_key(char scan_code) { return std::string{'\0', scan_code}; }

std::string ordinary_key(char byte) {
  switch (byte) {
    case '\n':  // Ctrl+J, or Enter on a terminal that still turns CR into LF
      return "\r";
    case '\x7f':  // Backspace on most terminals
      return "\b";
    default:
      return std::string(1, byte);
  }
}

// Parameter and intermediate bytes may stand between the introducer and the
// final byte of a sequence; rxvt ends its Shift forms with '$', which
// ECMA-48 counts as an intermediate byte.
bool is_final_byte(char byte) { return (byte >= 0x40 && byte <= 0x7e) || byte == '$'; }
bool is_inner_byte(char byte) { return byte >= 0x20 && byte <= 0x3f; }

// ESC [ A, ESC O A, ESC [ 1 ; 5 A and rxvt's ESC [ a / ESC O a.
std::optional<char> lettered_key(char final_byte) {
  switch (final_byte) {
    case 'A':
    case 'a':
      return scan::up;
    case 'B':
    case 'b':
      return scan::down;
    case 'C':
    case 'c':
      return scan::right;
    case 'D':
    case 'd':
      return scan::left;
    case 'H':
      return scan::home;
    case 'F':
      return scan::end;
    case 'P':
      return function_key(1);
    case 'Q':
      return function_key(2);
    case 'R':
      return function_key(3);
    case 'S':
      return function_key(4);
    default:
      return std::nullopt;
  }
}

// ESC [ n ~ and its rxvt variants ending in '^', '$' or '@'.
std::optional<char> numbered_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::home;
    case 2:
      return scan::insert;
    case 3:
      return scan::delete_key;
    case 4:
    case 8:
      return scan::end;
    case 5:
      return scan::page_up;
    case 6:
      return scan::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(number - 11);
    case 23:
      return scan::f11;
    case 24:
      return scan::f12;
    default:
      return std::nullopt;
  }
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
std::optional<char> linux_console_key(char final_byte) {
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

std::optional<char> sequence_key(char introducer, std::string_view parameters, char final_byte) {
  if (introducer == '[' && parameters == "[") return linux_console_key(final_byte);
  const bool plain_parameters = std::all_of(parameters.begin(), parameters.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
  if (!plain_parameters) return std::nullopt;
  if (const std::optional<char> key = lettered_key(final_byte)) return key;
  const bool numbered_form = final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@';
  if (introducer == '[' && numbered_form) return numbered_key(first_parameter(parameters));
  return std::nullopt;
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes) {
  for (const char byte : bytes) decode(byte);
}

void TerminalKeyDecoder::decode(char byte) {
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

void TerminalKeyDecoder::finish_sequence() {
  const std::string_view sequence = pending_;
  const std::optional<char> key =
      sequence_key(sequence[1], sequence.substr(2, sequence.size() - 3), sequence.back());
  if (key) keys_.push_back(extended_key(*key));
  pending_.clear();
}

void TerminalKeyDecoder::input_idle() {
  if (pending_.size() == 1) keys_.emplace_back(1, escape);
  pending_.clear();
  skipping_sequence_ = false;
}

std::optional<std::string> TerminalKeyDecoder::take_key() {
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace egaview
