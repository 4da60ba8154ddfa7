// The contact sheet's thumbnails: a picture at half size, a larger one
// shrunk further until it fits the box, one picture pixel per thumbnail
// pixel.
#include "tools/egaarc/images/sheet_layout.h"

#include <gtest/gtest.h>

namespace egaview::egaarc {
namespace {

TEST(Thumbnail, HalfTheScreenOrSmallerToFitTheBox) {
  const struct {
    int width;
    int height;
    int thumbnail_width;
    int thumbnail_height;
  } cases[] = {
      {320, 200, 160, 100}, {8, 2, 4, 1},         {1, 1, 1, 1},
      {640, 100, 160, 25},  {100, 1000, 10, 100}, {321, 200, 160, 99},
  };
  for (const auto& c : cases) {
    const Thumbnail thumbnail(c.width, c.height);
    EXPECT_EQ(thumbnail.width_px(), c.thumbnail_width) << c.width << " x " << c.height;
    EXPECT_EQ(thumbnail.height_px(), c.thumbnail_height) << c.width << " x " << c.height;
    int shown_columns = 0;
    for (int x = 0; x < c.width; ++x) shown_columns += thumbnail.column_for(x) >= 0 ? 1 : 0;
    EXPECT_EQ(shown_columns, c.thumbnail_width);
  }
}

}  // namespace
}  // namespace egaview::egaarc
