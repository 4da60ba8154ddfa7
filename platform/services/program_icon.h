// The program's icon: a small framed landscape of 16 x 16 cells in the EGA
// colours. The window shows it, and the build writes the desktop's icon
// files (SVG and PNG) from it, so that all of them show the same cells.
#pragma once

#include <cstdint>

namespace egaview {

inline constexpr int icon_cells = 16;

// The colour code (0-15) of the cell in column and row, both from 0.
std::uint8_t icon_cell_colour(int column, int row);

}  // namespace egaview
