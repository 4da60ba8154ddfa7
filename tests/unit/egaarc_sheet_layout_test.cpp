// The contact sheet's thumbnails: a picture at half size, a larger one
// shrunk further until it fits the box, one picture pixel per thumbnail
// pixel.
#include "tools/egaarc/images/sheet_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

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

namespace egaview::egaarc {
namespace {

// Pages of whole rows, none wider or taller than 16000 px nor of more than
// 100 million pixels, the last one as tall as its rows.
TEST(SheetPages, WholeRowsInPagesThatViewersOpen) {
  const struct {
    std::size_t tiles;
    int columns;
    std::size_t pages;
    std::size_t per_page;
    int last_height_px;
  } cases[] = {
      {5000, 8, 5, 1064, 16 + 93 * 120},
      {1, 1, 1, 1, 136},
      {1064, 8, 1, 1064, 15976},
      {1065, 8, 2, 1064, 136},
      {16384, 64, 4, 77 * 64, 16 + 25 * 120},
      {134, 1, 2, 133, 136},
  };
  for (const auto& c : cases) {
    const SheetPages pages(c.tiles, c.columns);
    EXPECT_EQ(pages.page_count(), c.pages) << c.tiles << " tiles";
    EXPECT_EQ(pages.end_tile(0), std::min(c.tiles, c.per_page)) << c.tiles << " tiles";
    EXPECT_EQ(pages.height_px(c.pages - 1), c.last_height_px) << c.tiles << " tiles";
    EXPECT_EQ(pages.end_tile(c.pages - 1), c.tiles);
    for (std::size_t page = 0; page < pages.page_count(); ++page) {
      EXPECT_LE(pages.height_px(page), largest_page_side_px);
      EXPECT_LE(std::int64_t{pages.height_px(page)} * pages.width_px(), largest_page_area_px);
      if (page > 0) {
        EXPECT_EQ(pages.first_tile(page), pages.end_tile(page - 1));
      }
    }
  }
}

}  // namespace
}  // namespace egaview::egaarc
