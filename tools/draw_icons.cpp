// draw_icons DIRECTORY: writes the program's icon, drawn from its cells
// (platform/services/program_icon.h), as egaview.svg, egaview-48.png and
// egaview-256.png in DIRECTORY. The SVG is one square per run of cells of
// one colour in a row, so that any rendering at a multiple of 16 pixels has
// exactly the pixels of the PNG of that size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/services/framebuffer.h"
#include "platform/services/program_icon.h"
#include "tools/egaarc/images/ega_png_writer.h"
#include "tools/egaarc/reports/command_failure.h"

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
  if (!svg) throw egaview::egaarc::file_error(path, "cannot write");
}

void write_png(const std::filesystem::path& path, int size_px) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw egaview::egaarc::file_error(path, "cannot create");
  egaview::egaarc::EgaPngWriter writer(file.get(), path, static_cast<std::uint32_t>(size_px),
                                       static_cast<std::uint32_t>(size_px),
                                       egaview::egaarc::PixelShape::square);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(size_px));
  const int cell_px = size_px / egaview::icon_cells;
  for (int y = 0; y < size_px; ++y) {
    for (int x = 0; x < size_px; ++x)
      row[static_cast<std::size_t>(x)] = egaview::icon_cell_colour(x / cell_px, y / cell_px);
    writer.write_row(row);
  }
  writer.finish();
  if (std::fclose(file.release()) != 0) throw egaview::egaarc::file_error(path, "cannot write");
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
  } catch (const egaview::egaarc::CommandFailure& failure) {
    std::cerr << "draw_icons: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
