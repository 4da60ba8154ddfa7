// egaarc list ARCHIVE [--json]: one line per picture and a total.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

inline constexpr std::string_view list_usage =
    "Usage: egaarc list ARCHIVE [--json]\n"
    "Lists the pictures of ARCHIVE, one line each: index (from 1, as the viewer\n"
    "counts), offset, kind, width, height, the bytes the record takes, and its\n"
    "state: ok, ends past the end of the file, not a picture (kind N), nothing\n"
    "to draw, cut to the screen.\n"
    "A total line follows.\n"
    "\n"
    "  --json  one JSON object instead, for scripts\n"
    "\n"
    "Exit status: 0 when listed, 1 when the offset table cannot be read,\n"
    "2 on a usage or I/O error.\n";

ExitCode run_list(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
