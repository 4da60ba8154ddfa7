// egaarc sheet ARCHIVE -o FILE.png [--columns N] [--pictures RANGE]
// [--page N]: the pictures as labelled thumbnails on pages of PNG images
// that any viewer opens.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// The page capacities are fixed text, not computed: 1064 pictures at 8 columns are 133 rows of
// tiles, 4928 at 64 columns are 77. A change to the tile, title or page sizes makes them stale, as
// does a change to the column limits held as constants in the command's source.
inline constexpr std::string_view sheet_usage =
    "Usage: egaarc sheet ARCHIVE -o FILE.png [--columns N] [--pictures RANGE] [--page N]\n"
    "Draws a contact sheet of ARCHIVE: every picture as a thumbnail in a grid,\n"
    "labelled with its number (from 1, as the viewer counts) in the viewer's\n"
    "8 x 8 font; a full-screen picture shows at half size, a larger one\n"
    "smaller. A record of another kind is a blank tile labelled with its kind.\n"
    "A title line in the same font names the archive and the pictures shown.\n"
    "\n"
    "No sheet is wider or taller than 16000 pixels or larger than 100 million\n"
    "pixels, which image viewers and ImageMagick refuse: past that the rows of\n"
    "thumbnails go on on further pages, each with its own title, written as\n"
    "FILE-1.png, FILE-2.png, ... beside FILE.png (1064 pictures a page at 8\n"
    "columns, 4928 at 64).\n"
    "\n"
    "  -o, --output FILE.png  the image to write (replaced if it exists; - is\n"
    "                         standard output)\n"
    "  --columns N            thumbnails per row (1 to 64; default 8)\n"
    "  --pictures RANGE       the pictures to show: 3, 10-20, 1,4,7-9, -5, 100-\n"
    "  --page N               page N alone, written as FILE.png\n"
    "\n"
    "Exit status: 0 when written, 1 when the offset table cannot be read, 2 on\n"
    "a usage or I/O error.\n";

// Returns success once the last page is committed; usage and file errors leave as exceptions.
// Pages are committed one at a time, so a failure on page 3 leaves pages 1 and 2 in place.
ExitCode run_sheet(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
