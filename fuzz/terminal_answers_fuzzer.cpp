// Fuzzes the reading of a terminal's answers to the picture queries.
//
// Every byte is part of an answer, other input or a sequence unfinished at
// the end, so those are never longer than the bytes, and without ESC the
// other input is all of them. Every size is one a screen can have. Reading
// on past the DA1 answer changes no answer, and what follows it is other
// input as it is: the prefix the first byte picks, read alone, must agree
// with the whole when it is already complete.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/screens/terminal/terminal_answers.h"

using egaview::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const egaview::ReadAnswers whole = egaview::read_terminal_answers(bytes);
  require(whole.other_input.size() + whole.unfinished.size() <= bytes.size(), "no byte is other input twice");
  require(
      whole.unfinished.empty() || (whole.unfinished.starts_with('\x1b') && bytes.ends_with(whole.unfinished)),
      "what is unfinished is an escape sequence at the end");
  for (const std::optional<egaview::PixelExtent>& size : {whole.answers.cell_size, whole.answers.text_area}) {
    require(!size || (size->width_px > 0 && size->height_px > 0 &&
                      size->width_px <= egaview::max_text_area_side_px &&
                      size->height_px <= egaview::max_text_area_side_px),
            "a size is one a screen can have");
  }
  if (whole.answers.cell_size) {
    require(whole.answers.cell_size->width_px <= egaview::max_cell_side_px &&
                whole.answers.cell_size->height_px <= egaview::max_cell_side_px,
            "a cell is one a screen can have");
  }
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
