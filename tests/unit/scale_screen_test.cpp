#include "platform/screens/scale_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace egaview {
namespace {

// Output pixel values that cannot be mistaken for one another: the palette's
// are 0x100 + colour code, the bars' black, and what was there before.
constexpr std::uint32_t bar_black = 0xB1AC0000;
constexpr std::uint32_t untouched = 0xDEADBEEF;

OutputPalette code_palette() {
  OutputPalette palette{};
  for (std::uint32_t code = 0; code < 16; ++code) palette[code] = 0x100 + code;
  return palette;
}

// An output of width x height pixels in rows three pixels longer than that,
// so that a write past the end of a row shows.
struct Output {
  Output(int width_px, int height_px)
      : pitch_px(width_px + 3), pixels(static_cast<std::size_t>(pitch_px * height_px), untouched) {
    rows = {pixels.data(), width_px, height_px, pitch_px};
  }
  std::uint32_t at(int c, int r) const { return pixels[static_cast<std::size_t>(r * pitch_px + c)]; }

  int pitch_px;
  std::vector<std::uint32_t> pixels;
  PixelRows rows;
};

// The screen pixel that each output pixel of the area shows, found from
// five drawings whose colour codes spell four bits of the column or the row
// at a time.
struct ShownPixels {
  std::vector<int> x;
  std::vector<int> y;
};

ShownPixels shown_pixels(int width_px, int height_px, const ScreenArea& area) {
  ShownPixels shown{std::vector<int>(static_cast<std::size_t>(area.width_px * area.height_px), 0),
                    std::vector<int>(static_cast<std::size_t>(area.width_px * area.height_px), 0)};
  struct Digit {
    bool of_column;
    int shift;
  };
  for (const Digit digit :
       {Digit{true, 0}, Digit{true, 4}, Digit{true, 8}, Digit{false, 0}, Digit{false, 4}}) {
    Framebuffer frame;
    for (int y = 0; y < screen_height_px; ++y) {
      for (int x = 0; x < screen_width_px; ++x) {
        frame.pixels[static_cast<std::size_t>(y * screen_width_px + x)] =
            static_cast<std::uint8_t>(((digit.of_column ? x : y) >> digit.shift) & 0x0F);
      }
    }
    Output output(width_px, height_px);
    draw_screen_area(frame, code_palette(), output.rows);
    for (int r = 0; r < area.height_px; ++r) {
      for (int c = 0; c < area.width_px; ++c) {
        const int code = static_cast<int>(output.at(area.x + c, area.y + r)) - 0x100;
        if (code < 0 || code >= 16) {
          ADD_FAILURE() << "no palette colour at column " << c << ", row " << r << " of the area";
          return shown;
        }
        std::vector<int>& part = digit.of_column ? shown.x : shown.y;
        part[static_cast<std::size_t>(r * area.width_px + c)] |= code << digit.shift;
      }
    }
  }
  return shown;
}

// How many output pixels each screen column (or row) covers, given the one
// shown by each output column (or row), left to right (or top to bottom):
// they must come in order, one after the next.
std::vector<int> shares_in_order(const std::vector<int>& shown, int screen_size, const char* what) {
  std::vector<int> shares(static_cast<std::size_t>(screen_size), 0);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(i == 0 || shown[i] == shown[i - 1] || shown[i] == shown[i - 1] + 1 ||
                (shown.size() < static_cast<std::size_t>(screen_size) && shown[i] > shown[i - 1]))
        << what << " " << i << " shows " << shown[i] << " after " << shown[i - 1];
    ++shares[static_cast<std::size_t>(shown[i])];
  }
  return shares;
}

struct Size {
  int width_px;
  int height_px;
};

const Size sizes[] = {
    // small
    {1, 1},
    {2, 1},
    {4, 3},
    {13, 7},
    {100, 75},
    {319, 199},
    {320, 200},
    // the default and large
    {640, 480},
    {800, 600},
    {1024, 768},
    {1920, 1080},
    {2560, 1440},
    {3840, 2160},
    // wide and tall
    {2000, 100},
    {5000, 480},
    {100, 2000},
    {640, 4000},
    // odd
    {641, 481},
    {800, 700},
    {797, 599},
    {1366, 768},
    {999, 1001},
    {333, 777},
};

TEST(ScaleScreen, EveryColumnAndRowShowsOneScreenColumnAndRowInOrderWithSharesWithinOne) {
  for (const Size size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width_px << " x " << size.height_px);
    const ScreenArea area = screen_area_for_output(size.width_px, size.height_px);
    if (area.width_px == 0 || area.height_px == 0) continue;  // all bar: the next test's case
    const ShownPixels shown = shown_pixels(size.width_px, size.height_px, area);

    std::vector<int> column_shows(static_cast<std::size_t>(area.width_px));
    std::vector<int> row_shows(static_cast<std::size_t>(area.height_px));
    for (int r = 0; r < area.height_px; ++r) {
      for (int c = 0; c < area.width_px; ++c) {
        const std::size_t i = static_cast<std::size_t>(r * area.width_px + c);
        // The same screen column on every row, the same screen row in every
        // column, and the one that output row r * 200 / height and column
        // c * 320 / width stand for.
        ASSERT_EQ(shown.x[i], c * screen_width_px / area.width_px) << "column " << c << ", row " << r;
        ASSERT_EQ(shown.y[i], r * screen_height_px / area.height_px) << "column " << c << ", row " << r;
      }
    }
    for (int c = 0; c < area.width_px; ++c) column_shows[static_cast<std::size_t>(c)] = shown.x[c];
    for (int r = 0; r < area.height_px; ++r) {
      row_shows[static_cast<std::size_t>(r)] = shown.y[static_cast<std::size_t>(r * area.width_px)];
    }
    for (const auto& [shows, screen_size, what] : {std::tuple{column_shows, screen_width_px, "column"},
                                                   std::tuple{row_shows, screen_height_px, "row"}}) {
      const std::vector<int> shares = shares_in_order(shows, screen_size, what);
      if (static_cast<int>(shows.size()) >= screen_size) {
        // All shown, and none more than one output pixel more than another.
        const auto [fewest, most] = std::minmax_element(shares.begin(), shares.end());
        EXPECT_GE(*fewest, 1) << what;
        EXPECT_LE(*most - *fewest, 1) << what;
      } else {
        // Fewer output pixels than screen ones: none is shown twice.
        EXPECT_LE(*std::max_element(shares.begin(), shares.end()), 1) << what;
      }
    }
  }
}

TEST(ScaleScreen, DrawingWritesTheAreaOnlyAndClearingTheBarsOnly) {
  Framebuffer frame;
  frame.pixels.fill(15);
  for (const Size size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width_px << " x " << size.height_px);
    const ScreenArea area = screen_area_for_output(size.width_px, size.height_px);
    Output drawn(size.width_px, size.height_px);
    draw_screen_area(frame, code_palette(), drawn.rows);
    Output cleared(size.width_px, size.height_px);
    clear_outside_screen_area(cleared.rows, bar_black);
    for (int r = 0; r < size.height_px; ++r) {
      for (int c = 0; c < drawn.pitch_px; ++c) {
        const bool in_area =
            c >= area.x && c < area.x + area.width_px && r >= area.y && r < area.y + area.height_px;
        const bool in_row = c < size.width_px;
        ASSERT_EQ(drawn.at(c, r), in_area ? 0x10F : untouched) << "drawn, column " << c << ", row " << r;
        ASSERT_EQ(cleared.at(c, r), in_row && !in_area ? bar_black : untouched)
            << "cleared, column " << c << ", row " << r;
      }
    }
    // The bars are as even as whole pixels allow.
    const int right_bar = size.width_px - area.x - area.width_px;
    const int bottom_bar = size.height_px - area.y - area.height_px;
    EXPECT_TRUE(right_bar == area.x || right_bar == area.x + 1);
    EXPECT_TRUE(bottom_bar == area.y || bottom_bar == area.y + 1);
  }
}

TEST(ScaleScreen, ColoursComeFromThePaletteByColourCode) {
  Framebuffer frame;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i % 16);
  Output output(320, 240);
  draw_screen_area(frame, code_palette(), output.rows);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(output.at(x, 0), 0x100u + static_cast<std::uint32_t>(x % 16));
}

}  // namespace
}  // namespace egaview
