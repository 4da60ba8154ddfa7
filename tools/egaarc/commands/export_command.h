// egaarc export ARCHIVE [-o DIR] [--scale N] [--aspect] [PICTURE ...]: one PNG
// per picture.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

inline constexpr std::string_view export_usage =
    "Usage: egaarc export ARCHIVE [-o DIR] [--scale N] [--aspect] [PICTURE ...]\n"
    "Writes each picture of ARCHIVE (or the pictures with the given indices, as\n"
    "egaarc list shows them) as a 4-bit indexed PNG image in the EGA palette, at\n"
    "the picture's own size: DIR/NAME-0000.png, NAME-0001.png, ... where NAME is\n"
    "the archive's name without its extension. Records of another kind are\n"
    "skipped with a line on standard error.\n"
    "\n"
    "  -o, --output DIR  the directory for the images (made if missing; default: .)\n"
    "  --scale N         each pixel as N x N pixels (1 to 64; default 1)\n"
    "  --aspect          rows stretched by 1.2 to the 4:3 shape an EGA monitor\n"
    "                    showed; without it the images record that their pixels\n"
    "                    are 1.2 times as tall as wide\n"
    "\n"
    "Exit status: 0 when every picture is written, 1 when pictures were skipped\n"
    "or their pixel stream ends past the end of the file (drawn on from zero\n"
    "bytes, as the viewer draws it), 2 on a usage or I/O error.\n";

ExitCode run_export(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
