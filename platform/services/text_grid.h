// Text in the graphics mode: a 40 x 25 grid of 8 x 8 cells drawn into the
// framebuffer, each cell whole, colour 15 on colour 0. The grid keeps the
// characters it drew, for a screen that is also read out (the web page's).
#pragma once

#include <array>
#include <string>

#include "platform/services/framebuffer.h"
#include "platform/services/text_layout.h"

namespace egaview {

inline constexpr int grid_columns = 40;
inline constexpr int grid_rows = 25;
inline constexpr int grid_scroll_rows = 24;  // rows 1-24 scroll; row 25 stays

class TextGrid final : public TextSurface {
 public:
  // frame_changed is set whenever a cell is drawn or the grid scrolls.
  TextGrid(Framebuffer& frame, bool& frame_changed) : frame_(frame), frame_changed_(frame_changed) {}

  void put_char(int row, int column, char c) override;
  void line_end(bool scrolled) override;
  void move_cursor(int row, int column) override;
  void clear() override;

  // The characters on the screen: the rows that are not blank, without
  // their trailing blanks, each ended by a line feed; "" when none is.
  std::string text() const;

 private:
  Framebuffer& frame_;
  bool& frame_changed_;
  std::array<std::array<char, grid_columns>, grid_rows> cells_ = blank_cells();

  static std::array<std::array<char, grid_columns>, grid_rows> blank_cells();
};

}  // namespace egaview
