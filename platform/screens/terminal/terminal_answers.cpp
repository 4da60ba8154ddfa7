#include "platform/screens/terminal/terminal_answers.h"

#include <charconv>
#include <vector>

namespace egaview {

namespace {

constexpr std::string_view string_terminator = "\x1b\\";

// The parameters of a control sequence, split at ';' and ':' (the
// sub-parameter separator); an empty parameter stays as an empty text.
std::vector<std::string_view> split_parameters(std::string_view parameters) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= parameters.size(); ++at) {
    if (at == parameters.size() || parameters[at] == ';' || parameters[at] == ':') {
      parts.push_back(parameters.substr(start, at - start));
      start = at + 1;
    }
  }
  return parts;
}

std::optional<int> number_in(std::string_view text) {
  int value = 0;
  if (text.empty() || text.size() > 5) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "OK" after the keys of kitty's answer to the query with id 31.
bool is_kitty_query_ok(std::string_view body) {
  const std::size_t separator = body.find(';');
  if (separator == std::string_view::npos || body.substr(separator + 1) != "OK") return false;
  for (const std::string_view key : split_parameters(body.substr(0, separator))) {
    if (key == "i=31") return true;
  }
  return false;
}

// The SGR state reported after 38;2;1;2;3 was set: a terminal with 24-bit
// colour keeps the colour as 38:2:1:2:3, or 38:2::1:2:3 with an empty colour
// space; one without reports a palette colour or nothing.
bool keeps_direct_colour(std::string_view sgr) {
  const std::vector<std::string_view> parts = split_parameters(sgr);
  for (std::size_t at = 0; at + 4 < parts.size(); ++at) {
    if (parts[at] != "38" || parts[at + 1] != "2") continue;
    std::size_t red = at + 2;
    if (parts[red].empty() && red + 3 < parts.size()) ++red;
    if (red + 2 < parts.size() && parts[red] == "1" && parts[red + 1] == "2" && parts[red + 2] == "3") {
      return true;
    }
  }
  return false;
}

// A CSI answer: DA1 (ESC [ ? ... c) or a window report (ESC [ 4|6 ; h ; w t).
bool take_control_answer(std::string_view parameters, char final_byte, ReadAnswers& read) {
  if (final_byte == 'c' && parameters.starts_with('?')) {
    for (const std::string_view attribute : split_parameters(parameters.substr(1))) {
      if (attribute == "4") read.answers.sixel = true;
    }
    read.complete = true;
    return true;
  }
  if (final_byte != 't') return false;
  const std::vector<std::string_view> parts = split_parameters(parameters);
  if (parts.size() != 3) return false;
  const std::optional<int> kind = number_in(parts[0]);
  const std::optional<int> height = number_in(parts[1]);
  const std::optional<int> width = number_in(parts[2]);
  if (!kind || !height || !width || *height <= 0 || *width <= 0) return false;
  if (*kind == 6) {
    read.answers.cell_size =
        PixelExtent{bounded_figure(*width, max_cell_side_px), bounded_figure(*height, max_cell_side_px)};
  } else if (*kind == 4) {
    read.answers.text_area = PixelExtent{bounded_figure(*width, max_text_area_side_px),
                                         bounded_figure(*height, max_text_area_side_px)};
  } else {
    return false;
  }
  return true;
}

// A DCS answer: DECRQSS (ESC P 1 $ r ... ESC \, or 0 $ r for a request it
// does not know) or XTVERSION (ESC P > | name ESC \).
bool take_device_string(std::string_view body, ReadAnswers& read) {
  if (body.starts_with(">|")) {
    read.answers.name = std::string(body.substr(2));
    return true;
  }
  if (body.starts_with("1$r") && body.ends_with('m')) {
    read.answers.direct_colour = keeps_direct_colour(body.substr(3, body.size() - 4));
    return true;
  }
  return body == "0$r";
}

enum class Scan { answer, not_an_answer, unfinished };

// Looks at the escape sequence at bytes[at]; on an answer, end is set past it.
Scan scan_answer(std::string_view bytes, std::size_t at, std::size_t& end, ReadAnswers& read) {
  const std::string_view rest = bytes.substr(at);
  if (rest.size() < 2) return Scan::unfinished;
  if (rest[1] == '_' || rest[1] == 'P') {
    if (rest.size() < 3) return Scan::unfinished;
    const bool kitty = rest[1] == '_' && rest[2] == 'G';
    const bool device_string = rest[1] == 'P' && (rest[2] == '>' || rest[2] == '0' || rest[2] == '1');
    if (!kitty && !device_string) return Scan::not_an_answer;
    // The string ends at its first ESC: ST, or else a cut answer, dropped,
    // and the ESC begins what follows.
    const std::size_t terminator = rest.find('\x1b', 2);
    if (terminator == std::string_view::npos || terminator + 1 == rest.size()) return Scan::unfinished;
    if (rest.substr(terminator, string_terminator.size()) != string_terminator) {
      end = at + terminator;
      return Scan::answer;
    }
    end = at + terminator + string_terminator.size();
    if (kitty) {
      if (is_kitty_query_ok(rest.substr(3, terminator - 3))) read.answers.kitty_graphics = true;
      return Scan::answer;
    }
    return take_device_string(rest.substr(2, terminator - 2), read) ? Scan::answer : Scan::not_an_answer;
  }
  if (rest[1] != '[') return Scan::not_an_answer;
  std::size_t final_at = 2;
  while (final_at < rest.size() && rest[final_at] >= 0x30 && rest[final_at] <= 0x3f) ++final_at;
  if (final_at == rest.size()) return Scan::unfinished;
  if (!take_control_answer(rest.substr(2, final_at - 2), rest[final_at], read)) return Scan::not_an_answer;
  end = at + final_at + 1;
  return Scan::answer;
}

}  // namespace

ReadAnswers read_terminal_answers(std::string_view bytes) {
  ReadAnswers read;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != '\x1b' || read.complete) {
      read.other_input += bytes[at++];
      continue;
    }
    std::size_t end = at;
    switch (scan_answer(bytes, at, end, read)) {
      case Scan::answer: at = end; break;
      case Scan::not_an_answer: read.other_input += bytes[at++]; break;
      case Scan::unfinished:
        read.unfinished = bytes.substr(at);
        at = bytes.size();
        break;
    }
  }
  return read;
}

}  // namespace egaview
