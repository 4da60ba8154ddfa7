// egaarc sheet ARCHIVE -o FILE.png [--columns N]: every picture as a labelled
// thumbnail on one PNG image.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

inline constexpr std::string_view sheet_usage =
    "Usage: egaarc sheet ARCHIVE -o FILE.png [--columns N]\n"
    "Draws a contact sheet of ARCHIVE: every picture as a thumbnail in a grid,\n"
    "labelled with its number (from 1, as the viewer counts) in the viewer's\n"
    "8 x 8 font; a full-screen picture shows at half size, a larger one\n"
    "smaller. A record of another kind is a blank tile labelled with its kind.\n"
    "\n"
    "  -o, --output FILE.png  the image to write (replaced if it exists)\n"
    "  --columns N            thumbnails per row (1 to 64; default 8)\n"
    "\n"
    "Exit status: 0 when written, 1 when the offset table cannot be read, 2 on\n"
    "a usage or I/O error.\n";

ExitCode run_sheet(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
