// egaarc repair DAMAGED OUT: the picture records a damaged archive still
// holds, written as a sound archive.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

// Adjacent literals join into one string, so each line carries its own \n and a line without it
// would run into the next. By this text, status 1 covers both a repaired OUT that was written and
// a DAMAGED with no picture, where nothing was written; a script has to look for OUT itself to
// tell the two apart. A change to the options or the exit statuses has to be made here by hand
// too.
inline constexpr std::string_view repair_usage =
    "Usage: egaarc repair DAMAGED OUT [--keep-cut] [--force] [--quiet]\n"
    "Writes a new archive OUT of the records that DAMAGED still holds, in the\n"
    "order they stand in the file, with a new offset table that closes. The\n"
    "records come from DAMAGED's offset table where its entries name records\n"
    "inside the file, and from a scan of its bytes where they do not, for\n"
    "pictures of any size whose pixel streams end inside the file: one is\n"
    "expected where the record before it ends; where none starts there, the\n"
    "next one that the end of the file, a record or another picture's header\n"
    "follows is searched for; from each record found, the picture that ends\n"
    "where it begins is looked for; a picture that nothing sure follows is\n"
    "taken only when it is at most 320 x 200. Records of another kind that the\n"
    "table names keep their place. Prints one line per record (its offset, what\n"
    "it is, its size, whether the table named it or which rule of the scan\n"
    "found it), then the byte ranges that no record explains. OUT appears\n"
    "complete or not at all; - is standard output, the lines then going to\n"
    "standard error.\n"
    "\n"
    "  --keep-cut  keep a picture whose pixel stream is cut by the end of the\n"
    "              file, completed with colour 0 as the viewer draws it\n"
    "              (otherwise it is left out)\n"
    "  --force     replace OUT if it exists\n"
    "  --quiet     the summary line alone, not a line per record (also -q)\n"
    "\n"
    "Exit status: 0 when DAMAGED was sound and OUT holds the same pictures, 1\n"
    "when something was repaired, left out or left unexplained (or no picture\n"
    "was found, and nothing written), 2 on a usage or I/O error, OUT existing\n"
    "among them.\n";

// The span only borrows the caller's strings, which must stay alive until the call returns. The
// outcome is an ExitCode and not a plain yes or no, because the usage text sets a sound archive, a
// repaired one and a usage or I/O error apart.
ExitCode run_repair(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
