// The printing rules: early line ends, wrapping, rows filled exactly, scrolling.
#include "platform/services/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace egaview {
namespace {

// Records what the layout asks of a surface as readable events.
class RecordingSurface : public TextSurface {
 public:
  // Positions are written as row, then column, both counted from 1 by the layout.
  void put_char(int row, int column, char c) override {
    events.push_back(std::string(1, c) + "@" + std::to_string(row) + "," + std::to_string(column));
  }
  // A line end that scrolls gives "scroll" in place of "eol", not in addition to it.
  void line_end(bool scrolled) override { events.push_back(scrolled ? "scroll" : "eol"); }
  void move_cursor(int row, int column) override {
    events.push_back("move " + std::to_string(row) + "," + std::to_string(column));
  }
  void clear() override { events.push_back("clear"); }

  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// With 4 columns, "ab" leaves room for 2 characters and "cde" needs 3, so the item moves whole to
// row 2 instead of being split.
TEST(TextLayout, ItemLongerThanColumnsLeftStartsANewLineFirst) {
  RecordingSurface surface;
  TextLayout layout(4, 24, &surface);
  layout.print("ab");
  layout.print("cde");
  EXPECT_EQ(surface.events, (Events{"a@1,1", "b@1,2", "eol", "c@2,1", "d@2,2", "e@2,3"}));
}

TEST(TextLayout, ItemThatFitsExactlyStaysOnTheRow) {
  RecordingSurface surface;
  TextLayout layout(4, 24, &surface);
  layout.print("ab");
  layout.print("cd");
  // No line end follows the character in the last column; the layout waits until something more
  // needs the next row.
  EXPECT_EQ(surface.events, (Events{"a@1,1", "b@1,2", "c@1,3", "d@1,4"}));
}

// At column 1 a fresh line would give no more room, so the item is split: three characters, a line
// end, then two.
TEST(TextLayout, ItemLongerThanTheLineAtColumnOneWraps) {
  RecordingSurface surface;
  TextLayout layout(3, 24, &surface);
  layout.print("abcde");
  EXPECT_EQ(surface.events, (Events{"a@1,1", "b@1,2", "c@1,3", "eol", "d@2,1", "e@2,2"}));
}

TEST(TextLayout, RowFilledExactlyMovesOnceAtTheNextLineEnd) {
  RecordingSurface surface;
  TextLayout layout(3, 24, &surface);
  layout.print("abc");
  // The row is already full here. One "eol" must come out, not one for the full row and another
  // for this call.
  layout.line_end();
  layout.print("d");
  EXPECT_EQ(surface.events, (Events{"a@1,1", "b@1,2", "c@1,3", "eol", "d@2,1"}));
  EXPECT_EQ(layout.row(), 2);
}

TEST(TextLayout, LineEndOnTheLastScrollingRowScrolls) {
  RecordingSurface surface;
  TextLayout layout(40, 24, &surface);
  // From row 23 the first line end still moves down to 24. The second finds the cursor on the last
  // row, so the text scrolls and the row stays 24.
  layout.set_cursor(23, 1);
  layout.line_end();
  EXPECT_EQ(layout.row(), 24);
  layout.line_end();
  EXPECT_EQ(layout.row(), 24);
  EXPECT_EQ(surface.events, (Events{"move 23,1", "eol", "scroll"}));
}

TEST(TextLayout, ClearSendsTheCursorHome) {
  RecordingSurface surface;
  TextLayout layout(40, 24, &surface);
  layout.set_cursor(5, 7);
  layout.clear();
  // Printed at 1,1 without a "move" event: clearing by itself resets the layout's own position.
  layout.print("x");
  EXPECT_EQ(surface.events, (Events{"move 5,7", "clear", "x@1,1"}));
}

}  // namespace
}  // namespace egaview
