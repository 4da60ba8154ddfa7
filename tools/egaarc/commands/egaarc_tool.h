// The whole egaarc program behind main: picks the command and reports how it
// ended.
#pragma once

#include <span>
#include <string>

#include "tools/egaarc/commands/command_io.h"

namespace egaview::egaarc {

// arguments: the command line after the program name. Returns the exit
// status; every error is one line "egaarc: ..." on io.err.
int run_egaarc(std::span<const std::string> arguments, CommandIo& io);

}  // namespace egaview::egaarc
