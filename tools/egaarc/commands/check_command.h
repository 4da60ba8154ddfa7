// egaarc check ARCHIVE ... [-r] [--quiet] [--json]: everything in the
// archives that the viewer would trip over, one line per problem.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// The command table prints this as it stands for --help, so it has to be kept in step with the
// options that run_check parses and with the codes and fields of its JSON. Each line carries its
// own newline because the adjacent literals are joined into one string.
inline constexpr std::string_view check_usage =
    "Usage: egaarc check ARCHIVE|FOLDER ... [-r] [--quiet] [--json]\n"
    "Checks each ARCHIVE for everything the viewer would trip over and prints\n"
    "one line per problem, beginning with the archive's name and naming the\n"
    "picture and its offset: an offset table that never closes or holds more\n"
    "pictures than the viewer can, entries and pixel streams past the end of\n"
    "the file, records of another kind, widths or heights of 0 or less, and\n"
    "records that overlap. An archive without problems is one line that says\n"
    "so.\n"
    "\n"
    "  -r, --recursive  the archives in each FOLDER and the folders below it:\n"
    "                   files named *.arc in any case, in the order of their\n"
    "                   names as bytes; a folder reached twice is read once\n"
    "  -q, --quiet      the problems alone: nothing when there are none\n"
    "  --json           one JSON array instead, for scripts: an object per\n"
    "                   archive, its name under \"archive\", its count of\n"
    "                   pictures (null when the table cannot be read) and its\n"
    "                   problems, each a code under \"state\" with its fields\n"
    "                   ({\"picture\": 3, \"offset\": 52, \"state\":\n"
    "                   \"not_a_picture\", \"kind\": 31232}); with --quiet the\n"
    "                   archives without problems are left out\n"
    "\n"
    "Exit status, the worst of all archives: 0 when there are no problems, 1\n"
    "when there are, 2 on a usage or I/O error.\n";

// arguments are those after the command's name. Throws a usage error for a bad option or when
// there are no operands, before anything is written to io.out; a CommandFailure on a single
// archive becomes a line on io.err and the rest are still checked. Returns the worst exit code.
ExitCode run_check(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
