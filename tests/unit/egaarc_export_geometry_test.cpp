// The size of an exported image: each picture pixel scaled, and the rows
// stretched to the monitor's shape when asked, spread evenly.
#include "tools/egaarc/images/export_geometry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace egaview::egaarc {
namespace {

TEST(ExportGeometry, RowsOfAStretchedPictureAddUpAndSpreadEvenly) {
  const struct {
    int height;
    int scale;
    std::uint32_t height_px;
    std::vector<int> first_rows;  // rows_for of the first picture rows
  } cases[] = {
      {200, 1, 240, {2, 1, 1, 1, 1, 2, 1}},
      {200, 2, 480, {3, 2, 3, 2, 2, 3}},
      {1, 1, 1, {1}},
      {3, 1, 4, {2, 1, 1}},  // 3.6 rounds to 4
  };
  for (const auto& c : cases) {
    const ExportGeometry geometry(5, c.height, c.scale, AspectCorrection::monitor);
    EXPECT_EQ(geometry.width_px(), static_cast<std::uint32_t>(5 * c.scale));
    EXPECT_EQ(geometry.height_px(), c.height_px);
    std::uint32_t total = 0;
    for (int y = 0; y < c.height; ++y) {
      const int rows = geometry.rows_for(y);
      EXPECT_GE(rows, c.height_px / static_cast<std::uint32_t>(c.height));
      EXPECT_LE(rows, c.height_px / static_cast<std::uint32_t>(c.height) + 1);
      if (static_cast<std::size_t>(y) < c.first_rows.size()) {
        EXPECT_EQ(rows, c.first_rows[static_cast<std::size_t>(y)]) << y;
      }
      total += static_cast<std::uint32_t>(rows);
    }
    EXPECT_EQ(total, c.height_px);
  }
  const ExportGeometry plain(320, 200, 4, AspectCorrection::none);
  EXPECT_EQ(plain.height_px(), 800U);
  EXPECT_EQ(plain.rows_for(123), 4);
}

}  // namespace
}  // namespace egaview::egaarc
