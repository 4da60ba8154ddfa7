// egaarc list ARCHIVE ... [-r] [--json]: one line per picture and a total.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// Holds the help text of the list command and declares the function that runs it. The text is also
// the reference for scripts: the keys and state codes it names must agree with what write_json
// prints, and the column order with the rows of write_text. Quotes inside the literals are
// escaped, and each line of help carries its own line break.
inline constexpr std::string_view list_usage =
    "Usage: egaarc list ARCHIVE|FOLDER ... [-r] [--json]\n"
    "Lists the pictures of each ARCHIVE, one line each: index (from 1, as the\n"
    "viewer counts), offset, kind, width, height, the bytes the record takes,\n"
    "and its state: ok, cut to the screen, the record starts at or past the end\n"
    "of the file, the record's header ends past the end of the file, not a\n"
    "picture (kind N), nothing to draw (width W, height H), the pixel stream\n"
    "ends past the end of the file. A total line follows. With more than one\n"
    "archive, each table is headed by \"Archive: NAME\". An archive whose offset\n"
    "table cannot be read is a line on standard error.\n"
    "\n"
    "  -r, --recursive  the archives in each FOLDER and the folders below it:\n"
    "                   files named *.arc in any case, in the order of their\n"
    "                   names as bytes; a folder reached twice is read once\n"
    "  --json           one JSON array instead, for scripts: an object per\n"
    "                   archive, its name under \"archive\", and each picture's\n"
    "                   state as a code under \"state\": ok, cut_to_screen,\n"
    "                   starts_past_file_end, header_past_file_end,\n"
    "                   not_a_picture, nothing_to_draw, stream_past_file_end\n"
    "\n"
    "Exit status, the worst of all archives: 0 when listed, 1 when the offset\n"
    "table cannot be read, 2 on a usage or I/O error.\n";

// The listing goes to io.out and the progress line to io.err, so redirected output holds the
// listing alone. The code returned is the one report_each gives for all the archives together.
ExitCode run_list(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
