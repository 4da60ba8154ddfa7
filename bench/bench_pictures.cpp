#include "bench/bench_pictures.h"

#include <random>

#include "archive/screen_geometry.h"
#include "tools/demo_pictures.h"

namespace egaview {

namespace {

// Every colour code drawn at random, so that two neighbours are equal, and
// start a run, only one time in 16.
Picture noise_picture() {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> colour(0, 15);
  Picture picture(screen_width_px, screen_height_px);
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) picture.plot_pixel(x, y, colour(random));
  }
  return picture;
}

}  // namespace

Picture bench_picture(BenchPicture which) {
  switch (which) {
    case BenchPicture::noise: return noise_picture();
    case BenchPicture::fractal: return fractal_scene();
    case BenchPicture::flat: return colour_bars();
  }
  return noise_picture();
}

std::string_view bench_picture_name(BenchPicture which) {
  switch (which) {
    case BenchPicture::noise: return "noise";
    case BenchPicture::fractal: return "fractal";
    case BenchPicture::flat: return "flat";
  }
  return "noise";
}

}  // namespace egaview
