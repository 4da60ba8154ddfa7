// Pictures picked on the command line, numbered from 1 as the viewer shows
// them: "3", "10-20", "1,4,7-9", "-5" (1 to 5) and "100-" (100 to the last).
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace egaview::egaarc {

// A picture's number as egaarc and the viewer show it: its place in the
// offset table counted from 1.
inline std::size_t picture_number(std::size_t index) { return index + 1; }

// Whether text has the form of a selection: digits, commas and dashes, with
// a digit among them.
bool is_picture_selection(std::string_view text);

// The table indices (from 0) of the pictures that the selections pick out of
// picture_count, in increasing order and each once; every picture when
// there are no selections. A number that names no picture, a range that runs
// backwards or a text of another form throws CommandFailure (exit code 2)
// naming archive: "no picture '12'; the pictures are 1 to 10".
std::vector<std::size_t> picked_pictures(std::span<const std::string> selections, std::size_t picture_count,
                                         const std::filesystem::path& archive);

// The table index of the one picture that text names by its number.
std::size_t picked_picture(std::string_view text, std::size_t picture_count,
                           const std::filesystem::path& archive);

}  // namespace egaview::egaarc
