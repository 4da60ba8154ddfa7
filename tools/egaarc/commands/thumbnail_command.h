// egaarc thumbnail ARCHIVE OUTPUT.png [--size N] [--picture I] [--in-place]: one picture,
// smoothed and fitted in a square, as a file manager shows the archive.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// The limit of 4096 and the default of 256 repeat constants in the command's source, so both
// places have to change together. The text promises that a failure with --in-place leaves no part
// of an image, which matters to a service that keeps the file open.
inline constexpr std::string_view thumbnail_usage =
    "Usage: egaarc thumbnail ARCHIVE OUTPUT.png [--size N] [--picture I] [--in-place]\n"
    "Writes the first picture of ARCHIVE (or picture I, numbered from 1 as the\n"
    "viewer and egaarc list show them) as an RGB PNG image fitted in N x N\n"
    "pixels: its pixels 1.2 times as tall as wide, the 4:3 shape an EGA monitor\n"
    "gave a full-screen picture, and each pixel of the image the mean colour of\n"
    "the part of the picture it covers. Without --in-place, OUTPUT.png is\n"
    "replaced if it exists, and appears complete or not at all; - is standard\n"
    "output.\n"
    "\n"
    "  --size N     the largest width and height (1 to 4096; default 256)\n"
    "  --picture I  the picture to show (default 1)\n"
    "  --in-place   write into OUTPUT.png itself, as a thumbnailer service that\n"
    "               made the file and holds it open wants: created if missing,\n"
    "               else emptied and written; a failure leaves no part of an\n"
    "               image (a file egaarc made is removed, one that it had\n"
    "               begun to write is emptied)\n"
    "\n"
    "Exit status: 0 when written, 1 when the offset table cannot be read or\n"
    "the record is not a picture with pixels, 2 on a usage or I/O error.\n";

// Success is the one status returned; a bad argument, an unreadable table or a record without
// pixels leaves as an exception, which the caller has to turn into status 1 or 2. The io parameter
// is not used.
ExitCode run_thumbnail(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
