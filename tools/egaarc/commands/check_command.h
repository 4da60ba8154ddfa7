// egaarc check ARCHIVE: everything in the archive that the viewer would trip
// over, one line per problem.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

inline constexpr std::string_view check_usage =
    "Usage: egaarc check ARCHIVE\n"
    "Checks ARCHIVE for everything the viewer would trip over and prints one\n"
    "line per problem, naming the picture and its offset: an offset table that\n"
    "never closes or holds more pictures than the viewer can, entries and\n"
    "pixel streams past the end of the file, records of another kind, widths\n"
    "or heights of 0 or less, and records that overlap.\n"
    "\n"
    "Exit status: 0 when there are no problems, 1 when there are, 2 on a usage\n"
    "or I/O error.\n";

ExitCode run_check(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
