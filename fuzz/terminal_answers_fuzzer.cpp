// Fuzzes the reading of a terminal's answers to the picture queries.
//
// Every byte is either part of an answer or other input, so the other input
// is never longer than the bytes, and without ESC it is all of them. Reading
// on past the DA1 answer changes no answer, and what follows it is other
// input as it is: the prefix the first byte picks, read alone, must agree
// with the whole when it is already complete.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/screens/terminal/terminal_answers.h"

using egaview::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const egaview::ReadAnswers whole = egaview::read_terminal_answers(bytes);
  require(whole.other_input.size() <= bytes.size(), "no byte is other input twice");
  if (bytes.find('\x1b') == std::string_view::npos) {
    require(whole.other_input == bytes && !whole.complete, "without ESC everything is other input");
  }
  if (size == 0) return 0;
  const std::size_t prefix_size = size * data[0] / 256;
  const egaview::ReadAnswers prefix = egaview::read_terminal_answers(bytes.substr(0, prefix_size));
  if (prefix.complete) {
    require(whole.complete, "complete stays complete");
    require(whole.answers == prefix.answers, "nothing after DA1 changes an answer");
    require(whole.other_input.size() == prefix.other_input.size() + size - prefix_size &&
                whole.other_input.starts_with(prefix.other_input) &&
                whole.other_input.ends_with(bytes.substr(prefix_size)),
            "what follows DA1 is other input as it is");
  }
  return 0;
}
