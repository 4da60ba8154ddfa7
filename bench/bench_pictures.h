// The full-screen pictures that the decoding benchmarks measure: noise (runs
// only by chance), typical art (the demo's fractal) and large flat areas (the
// demo's colour bars).
#pragma once

#include <array>
#include <string_view>

#include "archive/picture.h"

namespace egaview {

enum class BenchPicture { noise, fractal, flat };

inline constexpr std::array<BenchPicture, 3> all_bench_pictures = {BenchPicture::noise, BenchPicture::fractal,
                                                                   BenchPicture::flat};

// The same pixels on every run.
Picture bench_picture(BenchPicture which);

// "noise", "fractal" or "flat".
std::string_view bench_picture_name(BenchPicture which);

}  // namespace egaview
