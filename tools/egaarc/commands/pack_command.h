// egaarc pack OUT PICTURE.png ...: a new archive from PNG images in the EGA
// palette.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// Holds the help text of the pack command and declares the function that runs it. The order of
// operands it gives is the one run_pack relies on: the first is OUT and the rest are pictures,
// stored in the order given.
inline constexpr std::string_view pack_usage =
    "Usage: egaarc pack OUT PICTURE.png ... [--nearest | --dither] [--force]\n"
    "Writes a new archive OUT holding the PNG images in the order given, each as\n"
    "a picture of its own size (at most 32767 x 32767) in the shortest pixel\n"
    "stream the format allows. The images may be indexed, grey or RGB; their\n"
    "colours must be the 16 EGA colours, and transparency is ignored. OUT\n"
    "appears complete or not at all; - is standard output (and - as a PICTURE\n"
    "standard input).\n"
    "\n"
    "  --nearest  map other colours to the nearest EGA colour\n"
    "  --dither   dither every picture to the EGA colours (Floyd-Steinberg error\n"
    "             diffusion), for photographs and smooth shades\n"
    "  --force    replace OUT if it exists\n"
    "\n"
    "Exit status: 0 when written, 1 when an image cannot be packed (another\n"
    "colour, too large, no PNG, more than 16384 pictures or 16 MiB), 2 on a\n"
    "usage or I/O error, OUT existing among them.\n";

// Too few operands, or --nearest together with --dither, leave this function as an exception and
// not as a returned code, so the caller has to handle both ways out.
ExitCode run_pack(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
