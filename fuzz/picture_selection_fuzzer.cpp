// Fuzzes the picking of pictures on egaarc's command line ("3", "10-20",
// "1,4,7-9", "-5", "100-") out of an archive's pictures.
//
// The first two bytes give the count of pictures (1 to 16384), the rest is
// the selection. Either it names no picture, and the one error line quotes a
// part of it between its commas, or the indices picked are in increasing
// order, each once, all of them pictures; each part picks by itself what it
// adds to the whole, and the selection given twice picks the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/reports/command_failure.h"

using egaview::egaarc::CommandFailure;
using egaview::egaarc::picked_pictures;
using egaview::fuzzing::require;

namespace {

std::optional<std::vector<std::size_t>> picked(const std::vector<std::string>& selections, std::size_t count,
                                               std::string* error = nullptr) {
  try {
    return picked_pictures(selections, count, "p.arc");
  } catch (const CommandFailure& failure) {
    require(failure.code() == egaview::egaarc::ExitCode::usage_or_io_error, "a wrong selection exits with 2");
    if (error != nullptr) *error = failure.what();
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = 1 + ((std::size_t{data[0]} << 8 | data[1]) % 16384);
  const std::string selection(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string error;
  const std::optional<std::vector<std::size_t>> indices = picked({selection}, count, &error);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = selection.find(',', start);
    parts.push_back(selection.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!indices) {
    const std::string suffix = "'; the pictures are 1 to " + std::to_string(count);
    require(error.starts_with("p.arc: no picture ") && error.ends_with(suffix), "the error's form");
    require(error.find('\n') == std::string::npos, "the error is one line");
    bool part_quoted = false;
    for (const std::string& part : parts) part_quoted |= !picked({part}, count).has_value();
    require(part_quoted, "a part of the selection names no picture");
    return 0;
  }
  require(!indices->empty(), "a selection picks a picture");
  for (std::size_t i = 0; i < indices->size(); ++i) {
    require((*indices)[i] < count, "each index is a picture's");
    require(i == 0 || (*indices)[i - 1] < (*indices)[i], "in increasing order, each once");
  }
  std::vector<bool> covered(count, false);
  for (const std::string& part : parts) {
    const std::optional<std::vector<std::size_t>> alone = picked({part}, count);
    require(alone.has_value(), "each part of a valid selection is valid alone");
    for (const std::size_t index : *alone) covered[index] = true;
  }
  std::vector<std::size_t> union_of_parts;
  for (std::size_t index = 0; index < count; ++index) {
    if (covered[index]) union_of_parts.push_back(index);
  }
  require(union_of_parts == *indices, "the selection picks what its parts pick");
  require(picked({selection, selection}, count) == indices, "a selection given twice picks the same");
  return 0;
}
