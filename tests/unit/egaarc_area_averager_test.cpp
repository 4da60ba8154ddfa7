// The area averager behind egaarc thumbnail: each target pixel the mean of
// the source pixels under it, each weighed by the area it covers.
#include "tools/egaarc/images/area_averager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace egaview::egaarc {
namespace {

// Exact means of overlaps of one, two and three units, across and down,
// when shrinking and when enlarging.
TEST(AreaAverager, WeighsEachSourcePixelByTheAreaItCovers) {
  struct Case {
    PixelSize source, target;
    std::vector<Rgb> pixels;
    std::vector<Rgb> expected;
  };
  const std::vector<Case> cases = {
      {{3, 1}, {2, 1}, {0x000000, 0x5A0000, 0xB40000}, {0x1E0000, 0x960000}},  // (0*2+90)/3, (90+180*2)/3
      {{1, 3}, {1, 2}, {0x00005A, 0x0000B4, 0x000000}, {0x000078, 0x00003C}},
      {{2, 1}, {3, 1}, {0x000000, 0x5A5A5A}, {0x000000, 0x2D2D2D, 0x5A5A5A}},
      {{2, 2}, {1, 1}, {0x010203, 0x030405, 0x050607, 0x070809}, {0x040506}},
      // Repeated rows, whose sums across are kept, then a different one.
      {{2, 3},
       {2, 3},
       {0x100000, 0x200000, 0x100000, 0x200000, 0x300000, 0x400000},
       {0x100000, 0x200000, 0x100000, 0x200000, 0x300000, 0x400000}},
      {{2, 3}, {1, 1}, {0x000030, 0x000060, 0x000030, 0x000060, 0x000000, 0x0000F0}, {0x000058}},
  };
  for (const Case& c : cases) {
    std::vector<Rgb> result;
    AreaAverager averager(c.source, c.target, [&](std::span<const std::uint8_t> row) {
      ASSERT_EQ(row.size(), 3u * static_cast<std::size_t>(c.target.width));
      for (std::size_t i = 0; i < row.size(); i += 3)
        result.push_back((Rgb{row[i]} << 16) | (Rgb{row[i + 1]} << 8) | row[i + 2]);
    });
    for (int y = 0; y < c.source.height; ++y) {
      averager.add_row(std::span(c.pixels).subspan(static_cast<std::size_t>(y * c.source.width),
                                                   static_cast<std::size_t>(c.source.width)));
    }
    EXPECT_EQ(result, c.expected);
  }
}

TEST(AreaAverager, FinishesTheRowsNotAddedInBlack) {
  std::vector<std::vector<std::uint8_t>> rows;
  AreaAverager averager(
      {1, 4}, {1, 2}, [&](std::span<const std::uint8_t> row) { rows.emplace_back(row.begin(), row.end()); });
  const std::vector<Rgb> white = {0xFFFFFF};
  averager.add_row(white);
  averager.finish_in_black();
  EXPECT_EQ(rows, (std::vector<std::vector<std::uint8_t>>{{128, 128, 128}, {0, 0, 0}}));
}

}  // namespace
}  // namespace egaview::egaarc
