/*
 * Turns the numbers a user types into table indices. A selection is split at its commas, range_in
 * reads each item as a range counted from 1, and number_in checks every number typed against the
 * count of pictures. Ranges are marked in a table of flags, which gives sorted indices without
 * duplicates. Text that fails becomes an exception naming the archive.
 */
#include "tools/egaarc/commands/picture_selection.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "tools/egaarc/reports/command_failure.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

// Plain comparison does not depend on the locale, and bytes above 127, which may be negative as
// char, are simply not digits.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole number of digits alone, from 1 to picture_count.
std::optional<std::size_t> number_in(std::string_view text, std::size_t picture_count) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
  std::uint64_t number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // A number too large for 64 bits sets error and is refused like any other number out of range.
  // Leading zeros are accepted: 007 is 7.
  if (error != std::errc{} || stop != text.data() + text.size() || number < 1 || number > picture_count)
    return std::nullopt;
  return static_cast<std::size_t>(number);
}

// Both ends count from 1 and belong to the range, with first no greater than last.
struct NumberRange {
  std::size_t first;
  std::size_t last;
};

// "N", "A-B", "-B" or "A-": the numbers from first to last.
std::optional<NumberRange> range_in(std::string_view item, std::size_t picture_count) {
  // Only the first dash splits the item. In 1-2-3 the second part is 2-3, which number_in refuses
  // because of its dash.
  const std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    const std::optional<std::size_t> number = number_in(item, picture_count);
    if (!number) return std::nullopt;
    return NumberRange{*number, *number};
  }
  const std::string_view from = item.substr(0, dash);
  const std::string_view to = item.substr(dash + 1);
  if (from.empty() && to.empty()) return std::nullopt;
  // An open end takes the limit on its side. With 10 pictures, -5 gives 1 to 5 and 8- gives 8 to
  // 10, while 12- fails because 12 itself is out of range.
  const std::optional<std::size_t> first = from.empty() ? 1 : number_in(from, picture_count);
  const std::optional<std::size_t> last = to.empty() ? picture_count : number_in(to, picture_count);
  if (!first || !last || *first > *last) return std::nullopt;
  return NumberRange{*first, *last};
}

CommandFailure no_picture(std::string_view text, std::size_t picture_count,
                          const std::filesystem::path& archive) {
  return file_error(archive, "no picture " + quoted_text(text, Quoting::always) + "; the pictures are 1 to " +
                                 std::to_string(picture_count));
}

}  // namespace

// Judges the characters alone: 9-3 passes here and is refused later by range_in, while a lone dash
// has no digit and does not pass.
bool is_picture_selection(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_digit) &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || c == ',' || c == '-'; });
}

std::vector<std::size_t> picked_pictures(std::span<const std::string> selections, std::size_t picture_count,
                                         const std::filesystem::path& archive) {
  // Without selections every flag starts as true and the loop is skipped, so all pictures are
  // picked.
  std::vector<bool> picked(picture_count, selections.empty());
  for (const std::string& selection : selections) {
    std::string_view rest = selection;
    while (true) {
      const std::size_t comma = rest.find(',');
      // Without a comma, find returns npos and substr takes all that is left. An empty item, as in
      // 1,,3 or after the comma of 1, is refused by range_in.
      const std::string_view item = rest.substr(0, comma);
      const std::optional<NumberRange> range = range_in(item, picture_count);
      if (!range) throw no_picture(item, picture_count, archive);
      // The numbers count from 1 and fill stops before its end, so 3-5 marks indices 2, 3 and 4.
      std::fill(picked.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                picked.begin() + static_cast<std::ptrdiff_t>(range->last), true);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<std::size_t> indices;
  for (std::size_t index = 0; index < picture_count; ++index) {
    // Reading the flags in order sorts the picks and drops repeats: 7,1-3,2 gives 0, 1, 2 and 6.
    if (picked[index]) indices.push_back(index);
  }
  return indices;
}

std::size_t picked_picture(std::string_view text, std::size_t picture_count,
                           const std::filesystem::path& archive) {
  const std::optional<std::size_t> number = number_in(text, picture_count);
  if (!number) throw no_picture(text, picture_count, archive);
  return *number - 1;
}

}  // namespace egaview::egaarc
