// The commands that report on any number of archives: the archives their
// operands name, and a report on each in turn.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/commands/command_io.h"
#include "tools/egaarc/files/archive_collection.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

inline constexpr OptionDefinition recursive_option{"--recursive", "-r", OptionValue::none};

// The archives that the operands name, folders walked when -r is given.
// Throws a usage error when there are no operands.
std::vector<ArchiveOperand> archives_named(const ParsedArguments& parsed, std::string_view command);

// Runs report on each archive in turn. A failure of one (an operand that
// names no archive, a file that cannot be read, a table that cannot be
// used) is its line on io.err, and the next archive follows. Returns the
// worst exit code of all.
ExitCode report_each(const std::vector<ArchiveOperand>& archives, CommandIo& io,
                     const std::function<ExitCode(const std::filesystem::path&)>& report);

}  // namespace egaview::egaarc
