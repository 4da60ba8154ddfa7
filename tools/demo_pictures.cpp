#include "tools/demo_pictures.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/screen_geometry.h"
#include "tools/picture_drawing.h"

namespace egaview {

namespace {

constexpr auto screen_width = static_cast<std::int16_t>(screen_width_px);
constexpr auto screen_height = static_cast<std::int16_t>(screen_height_px);

constexpr int black = 0;
constexpr int blue = 1;
constexpr int light_blue = 9;
constexpr int yellow = 14;
constexpr int white = 15;

// The kind of the demo's record that is not a picture.
constexpr std::int16_t unknown_kind = 5;

constexpr std::array<std::string_view, 16> colour_names = {
    "Black",     "Blue",          "Green",     "Cyan",       "Red",         "Magenta",
    "Brown",     "Light grey",    "Dark grey", "Light blue", "Light green", "Light cyan",
    "Light red", "Light magenta", "Yellow",    "White",
};

// Text on the colours from light grey up, but dark grey, is black; on the
// others white.
int label_colour_on(int colour) { return colour == 7 || colour >= 9 ? black : white; }

// --- The fractal ---

// Fixed point with 24 fractional bits keeps the picture the same on every
// compiler and machine.
constexpr int fraction_bits = 24;
constexpr std::int64_t fixed_one = std::int64_t{1} << fraction_bits;
constexpr int max_iterations = 96;

// The colours of the bands outside the set, from far to near.
constexpr std::array<int, 14> band_colours = {1, 9, 3, 11, 2, 10, 14, 6, 4, 12, 13, 5, 7, 15};

// The iterations of z := z^2 + c before |z| exceeds 2, or max_iterations.
int escape_iterations(std::int64_t c_re, std::int64_t c_im) {
  std::int64_t re = 0;
  std::int64_t im = 0;
  for (int n = 0; n < max_iterations; ++n) {
    const std::int64_t re2 = (re * re) >> fraction_bits;
    const std::int64_t im2 = (im * im) >> fraction_bits;
    if (re2 + im2 > 4 * fixed_one) return n;
    im = ((2 * re * im) >> fraction_bits) + c_im;
    re = re2 - im2 + c_re;
  }
  return max_iterations;
}

// --- The gradient ---

// Thresholds 0-15 of a 4 x 4 ordered dither.
constexpr std::array<std::array<int, 4>, 4> dither_thresholds = {{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

struct Ramp {
  std::string_view name;
  std::vector<int> stops;  // colours from the left edge to the right edge
};

// The ramp's colour at column x of width columns in row y: between two stops
// the share of the right one grows in 16 steps, spread by the dither.
int ramp_colour(const Ramp& ramp, int x, int width, int y) {
  const int segments = static_cast<int>(ramp.stops.size()) - 1;
  const int position = x * segments * 16 / (width - 1);
  const int segment = position / 16;
  if (segment >= segments) return ramp.stops.back();
  const bool right_stop =
      position % 16 > dither_thresholds[static_cast<std::size_t>(y % 4)][static_cast<std::size_t>(x % 4)];
  return ramp.stops[static_cast<std::size_t>(segment + (right_stop ? 1 : 0))];
}

}  // namespace

Picture colour_bars() {
  // Two columns of eight bars, 160 x 25 each, the label centred in height.
  constexpr int bar_width = 160;
  constexpr int bar_height = 25;
  Picture picture(screen_width, screen_height);
  for (int colour = 0; colour < 16; ++colour) {
    const int x = (colour / 8) * bar_width;
    const int y = (colour % 8) * bar_height;
    fill_rectangle(picture, x, y, bar_width, bar_height, colour);
    const std::string label =
        std::to_string(colour) + " " + std::string(colour_names[static_cast<std::size_t>(colour)]);
    draw_text(picture, x + 8, y + (bar_height - 8) / 2, label, label_colour_on(colour));
  }
  return picture;
}

Picture fractal_scene() {
  // Real parts -2.2 to 0.8 across the screen. EGA pixels are 1.2 times as
  // tall as wide on a 4:3 screen, so a row steps 1.2 times as far.
  const std::int64_t column_step = 3 * fixed_one / screen_width_px;
  const std::int64_t row_step = column_step * 6 / 5;
  const std::int64_t left = -22 * fixed_one / 10;
  const std::int64_t top = -row_step * screen_height_px / 2;
  Picture picture(screen_width, screen_height);
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) {
      const int n = escape_iterations(left + x * column_step, top + y * row_step);
      picture.plot_pixel(
          x, y,
          n == max_iterations ? black : band_colours[static_cast<std::size_t>(n) % band_colours.size()]);
    }
  }
  constexpr std::string_view title = "The Mandelbrot set";
  fill_rectangle(picture, 0, 0, static_cast<int>(title.size()) * glyph_width_px + 4, 12, black);
  draw_text(picture, 2, 2, title, white);
  return picture;
}

Picture dithered_gradient() {
  const std::array<Ramp, 4> ramps = {{
      {"Greys", {0, 8, 7, 15}},
      {"Blues", {0, 1, 9, 11, 15}},
      {"Fire", {0, 4, 12, 14, 15}},
      {"Greens", {0, 2, 10, 14}},
  }};
  // Each band: a black strip of 12 rows with its name, then 38 rows of ramp.
  constexpr int band_height = 50;
  constexpr int label_height = 12;
  Picture picture(screen_width, screen_height);
  for (std::size_t band = 0; band < ramps.size(); ++band) {
    const int top = static_cast<int>(band) * band_height;
    draw_text(picture, 4, top + 2, ramps[band].name, white);
    for (int y = top + label_height; y < top + band_height; ++y) {
      for (int x = 0; x < screen_width_px; ++x)
        picture.plot_pixel(x, y, ramp_colour(ramps[band], x, screen_width_px, y));
    }
  }
  return picture;
}

Picture small_picture() {
  constexpr int width = 120;
  constexpr int height = 80;
  Picture picture(width, height);
  fill_rectangle(picture, 0, 0, width, height, yellow);
  fill_rectangle(picture, 3, 3, width - 6, height - 6, blue);
  // A checkerboard of 8 x 8 squares between the two lines of text.
  for (int y = 24; y < 56; ++y) {
    for (int x = 12; x < width - 12; ++x) {
      if ((x / 8 + y / 8) % 2 == 0) picture.plot_pixel(x, y, light_blue);
    }
  }
  draw_centred_text(picture, width / 2, 10, "Small", white);
  draw_centred_text(picture, width / 2, 62, "120 x 80", white);
  return picture;
}

Picture oversized_picture() {
  constexpr int width = 480;
  constexpr int height = 300;
  constexpr int cell = 40;
  constexpr int frame = 4;
  Picture picture(width, height);
  fill_rectangle(picture, 0, 0, width, height, blue);
  for (int x = 0; x < width; x += cell) fill_rectangle(picture, x, 0, 1, height, light_blue);
  for (int y = 0; y < height; y += cell) fill_rectangle(picture, 0, y, width, 1, light_blue);
  // Column numbers along the top, row numbers down the left, every 80 pixels.
  for (int x = 2 * cell; x < width; x += 2 * cell)
    draw_text(picture, x + 3, frame + 4, std::to_string(x), white);
  for (int y = 2 * cell; y < height; y += 2 * cell)
    draw_text(picture, frame + 4, y + 3, std::to_string(y), white);
  // The frame runs round the whole picture; on the screen its right and
  // bottom sides are cut off.
  fill_rectangle(picture, 0, 0, width, frame, yellow);
  fill_rectangle(picture, 0, height - frame, width, frame, yellow);
  fill_rectangle(picture, 0, 0, frame, height, yellow);
  fill_rectangle(picture, width - frame, 0, frame, height, yellow);
  draw_centred_text(picture, screen_width_px / 2, screen_height_px / 2 - 12, "480 x 300", white);
  draw_centred_text(picture, screen_width_px / 2, screen_height_px / 2, "cut at the screen's edges", white);
  return picture;
}

std::vector<RecordBytes> demo_records() {
  std::vector<RecordBytes> records;
  for (const Picture& picture :
       {colour_bars(), fractal_scene(), dithered_gradient(), small_picture(), oversized_picture()}) {
    records.push_back(drawn_picture_record(picture));
  }
  records.push_back(picture_record(PictureHeader{unknown_kind, 0, 0, 0}, {}));
  return records;
}

}  // namespace egaview
