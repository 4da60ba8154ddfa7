// egaarc export ARCHIVE ... [-o DIR] [--scale N] [--aspect] [PICTURES ...]:
// one PNG per picture.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// Holds the help text of the export command and declares the function that runs it. The text is
// one string_view over adjacent literals that the compiler joins, so the help breaks a line just
// where a literal carries a newline escape. The forms of PICTURES it promises match those that
// is_picture_selection and picked_pictures accept, so a change to either belongs here too. For
// example, ./12 stays an archive name because a dot and a slash are not among the characters
// is_picture_selection allows.
inline constexpr std::string_view export_usage =
    "Usage: egaarc export ARCHIVE ... [-o DIR] [--scale N] [--aspect] [--force]\n"
    "       [PICTURES ...]\n"
    "Writes each picture of each ARCHIVE (or the PICTURES picked, numbered from\n"
    "1 as the viewer and egaarc list show them: 3, 10-20, 1,4,7-9, -5 for 1 to\n"
    "5, 100- for 100 to the last) as a 4-bit indexed PNG image in the EGA\n"
    "palette, at the picture's own size: DIR/NAME-0001.png, NAME-0002.png, ...\n"
    "where NAME is the archive's name without its extension, the number with\n"
    "as many digits as the count of pictures, at least four. Records of another\n"
    "kind are skipped with a line on standard error. After the first ARCHIVE, an\n"
    "operand of digits, commas and dashes alone picks PICTURES (./12 names an\n"
    "archive of that name); two archives of the same NAME are refused, since\n"
    "their images would mix: export them into folders of their own. An image\n"
    "that exists is not replaced without --force: the first is named and\n"
    "nothing of its archive is written.\n"
    "\n"
    "  -o, --output DIR  the directory for the images (made if missing; default: .);\n"
    "                    for one picture, - (standard output), an existing device\n"
    "                    or FIFO, or a name ending in .png is the image itself\n"
    "  --scale N         each pixel as N x N pixels (1 to 64; default 1)\n"
    "  --aspect          rows stretched by 1.2 to the 4:3 shape an EGA monitor\n"
    "                    showed; without it the images record that their pixels\n"
    "                    are 1.2 times as tall as wide\n"
    "  --force           replace images that exist\n"
    "\n"
    "Exit status, the worst of all archives: 0 when every picture is written, 1\n"
    "when pictures were skipped or their pixel stream ends past the end of the\n"
    "file (drawn on from zero bytes, as the viewer draws it), 2 on a usage or\n"
    "I/O error.\n";

// arguments is a view of strings that the caller owns, so they must stay alive until the call
// returns. io is taken by plain reference because writing changes the state of its streams.
ExitCode run_export(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
