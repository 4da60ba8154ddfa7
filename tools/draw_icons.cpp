// draw_icons DIRECTORY: writes the program's icon, drawn from its cells
// (platform/services/program_icon.h), as egaview.svg, egaview-48.png and
// egaview-256.png in DIRECTORY. The SVG is one square per run of cells of
// one colour in a row, so that any rendering at a multiple of 16 pixels has
// exactly the pixels of the PNG of that size. Plain C++ with the project's
// own PNG writer, so that the web build runs it too (compiled by
// Emscripten, run by Node).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "platform/services/framebuffer.h"
#include "platform/services/program_icon.h"
#include "tools/indexed_png.h"

namespace {

constexpr int png_sizes_px[] = {48, 256};

void write_svg(const std::filesystem::path& path) {
  std::ofstream svg(path);
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
      << egaview::icon_cells << ' ' << egaview::icon_cells << "\" shape-rendering=\"crispEdges\">\n";
  for (int row = 0; row < egaview::icon_cells; ++row) {
    for (int column = 0; column < egaview::icon_cells;) {
      const std::uint8_t colour = egaview::icon_cell_colour(column, row);
      int end = column + 1;
      while (end < egaview::icon_cells && egaview::icon_cell_colour(end, row) == colour) ++end;
      char fill[8];
      std::snprintf(fill, sizeof fill, "#%06X", static_cast<unsigned>(egaview::ega_palette_rgb[colour]));
      svg << "  <rect x=\"" << column << "\" y=\"" << row << "\" width=\"" << end - column
          << "\" height=\"1\" fill=\"" << fill << "\"/>\n";
      column = end;
    }
  }
  svg << "</svg>\n";
  svg.close();
  if (!svg) throw std::runtime_error("cannot write " + path.string());
}

void write_png(const std::filesystem::path& path, int size_px) {
  const int cell_px = size_px / egaview::icon_cells;
  std::vector<std::uint8_t> codes;
  for (int y = 0; y < size_px; ++y) {
    for (int x = 0; x < size_px; ++x) codes.push_back(egaview::icon_cell_colour(x / cell_px, y / cell_px));
  }
  const std::vector<std::uint8_t> png = egaview::indexed_png(size_px, size_px, codes);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: draw_icons DIRECTORY\n";
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  try {
    write_svg(directory / "egaview.svg");
    for (const int size_px : png_sizes_px)
      write_png(directory / ("egaview-" + std::to_string(size_px) + ".png"), size_px);
  } catch (const std::runtime_error& failure) {
    std::cerr << "draw_icons: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
