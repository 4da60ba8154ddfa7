/*
 * Checks how the 4:3 picture is placed in an output and how its height is divided among the
 * screen's rows.
 */
#include "platform/screens/screen_area.h"

#include <gtest/gtest.h>

namespace egaview {
namespace {

TEST(ScreenArea, IsTheLargestCentred4To3AreaOfTheOutput) {
  struct Case {
    int output_width_px;
    int output_height_px;
    ScreenArea expected;
  };
  // An odd leftover pixel goes to the right or bottom: 100 x 100 leaves 25 rows, 12 above and 13
  // below.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},    {800, 480, {80, 0, 640, 480}},      {640, 600, {0, 60, 640, 480}},
      {1280, 720, {160, 0, 960, 720}}, {1920, 1080, {240, 0, 1440, 1080}}, {641, 480, {0, 0, 640, 480}},
      {100, 100, {0, 12, 100, 75}},    {1280, 960, {0, 0, 1280, 960}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_area_for_output(c.output_width_px, c.output_height_px), c.expected)
        << c.output_width_px << " x " << c.output_height_px;
  }
}

TEST(ScreenArea, OutputRowRShowsScreenRowRTimes200OverTheAreaHeight) {
  for (const int area_height_px : {480, 720, 1080, 200, 150}) {
    EXPECT_EQ(area_row_top(0, area_height_px), 0);
    EXPECT_EQ(area_row_top(screen_height_px, area_height_px), area_height_px);
    // Carried from one output row to the next. With 150 rows some screen rows are skipped: output
    // row 2 shows 2 and row 3 shows 4.
    int screen_row = 0;
    for (int r = 0; r < area_height_px; ++r) {
      while (area_row_top(screen_row + 1, area_height_px) <= r) ++screen_row;
      ASSERT_EQ(screen_row, r * screen_height_px / area_height_px)
          << "output row " << r << " of " << area_height_px;
    }
  }
}

}  // namespace
}  // namespace egaview
