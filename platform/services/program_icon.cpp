#include "platform/services/program_icon.h"

#include <array>
#include <string_view>

namespace egaview {

namespace {

// One hexadecimal colour code per cell: a light frame lit from the top left
// around a blue sky, a yellow sun, green hills and brown earth.
constexpr std::array<std::string_view, icon_cells> icon_rows = {
    "ffffffffffffffff",  //
    "f777777777777778",  //
    "f799999999999978",  //
    "f7999999999ee978",  //
    "f799999999eeee78",  //
    "f799999999eeee78",  //
    "f7999999999ee978",  //
    "f79999a999999978",  //
    "f7999aaa99999a78",  //
    "f799aaaaa999aa78",  //
    "f79aaaaaaa9aaa78",  //
    "f7a2aaaaaaaaa278",  //
    "f722222aaa222278",  //
    "f766666666666678",  //
    "f777777777777778",  //
    "8888888888888888",  //
};

constexpr bool every_cell_is_a_colour_code() {
  for (const std::string_view row : icon_rows) {
    if (row.size() != icon_cells) return false;
    for (const char digit : row) {
      if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) return false;
    }
  }
  return true;
}
static_assert(every_cell_is_a_colour_code(), "each row is 16 hexadecimal digits in lower case");

}  // namespace

std::uint8_t icon_cell_colour(int column, int row) {
  const char digit = icon_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  return static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
}

}  // namespace egaview
