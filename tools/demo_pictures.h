// The pictures of the demo archive, each drawn by code, the same on every run.
#pragma once

#include <vector>

#include "archive/archive_writer.h"
#include "archive/picture.h"

namespace egaview {

// The 16 colours as labelled bars filling the screen.
Picture colour_bars();

// A full-screen view of the Mandelbrot set, computed in fixed point.
Picture fractal_scene();

// Four bands of colour ramps across the screen, ordered-dithered.
Picture dithered_gradient();

// A 120 x 80 badge: the screen around it stays cleared.
Picture small_picture();

// A 480 x 300 grid with a frame: the screen shows its top-left part only.
Picture oversized_picture();

// The demo archive's records in order: the pictures above, then one record
// of another kind, which the viewer reports instead of drawing.
std::vector<RecordBytes> demo_records();

}  // namespace egaview
