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
    "Usage: egaarc export ARCHIVE [-o DIR] [--scale N] [--aspect] [PICTURES ...]\n"
    "Writes each picture of ARCHIVE (or the PICTURES picked, numbered from 1 as\n"
    "the viewer and egaarc list show them: 3, 10-20, 1,4,7-9, -5 for 1 to 5,\n"
    "100- for 100 to the last) as a 4-bit indexed PNG image in the EGA palette,\n"
    "at the picture's own size: DIR/NAME-0001.png, NAME-0002.png, ... where NAME\n"
    "is the archive's name without its extension, the number with as many\n"
    "digits as the count of pictures, at least four. Records of another kind\n"
    "are skipped with a line on standard error.\n"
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
