/*
 * Turns the command line into one call of a command and its outcome into an exit status.
 * run_command answers --help and --version itself, otherwise looks the first argument up in the
 * commands table and hands the remaining arguments to that entry's run function. Failures travel
 * as exceptions: a command may catch those of single archives itself, and a CommandFailure that it
 * lets through reaches run_egaarc, which prints the message and returns the code.
 */
#include "tools/egaarc/commands/egaarc_tool.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string_view>

#include "tools/egaarc/commands/check_command.h"
#include "tools/egaarc/commands/export_command.h"
#include "tools/egaarc/commands/list_command.h"
#include "tools/egaarc/commands/pack_command.h"
#include "tools/egaarc/commands/repair_command.h"
#include "tools/egaarc/commands/sheet_command.h"
#include "tools/egaarc/commands/thumbnail_command.h"
#include "tools/egaarc/reports/command_failure.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

constexpr std::string_view overview =
    "Usage: egaarc COMMAND ARGUMENTS...\n"
    "Lists, checks, exports, packs and repairs 16-colour EGA picture archives,\n"
    "the files that egaview shows.\n"
    "\n"
    "Commands:\n"
    "  list ARCHIVE|FOLDER ... [-r] [--json]     one line per picture\n"
    "  check ARCHIVE|FOLDER ... [-r] [--quiet]   what the viewer would trip over\n"
    "  export ARCHIVE ... [-o DIR] [PICTURES]    one PNG image per picture\n"
    "  sheet ARCHIVE -o FILE.png                 the pictures as thumbnails, in pages\n"
    "  pack OUT PICTURE.png ...                  a new archive from PNG images\n"
    "  thumbnail ARCHIVE OUTPUT.png              one picture, smoothed to fit\n"
    "  repair DAMAGED OUT                        the pictures a damaged archive holds\n"
    "\n"
    "'egaarc COMMAND --help' shows a command's options.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when problems were found, 2 on a usage or I/O\n"
    "error.\n";

struct Command {
  std::string_view name;
  std::string_view usage;
  ExitCode (*run)(std::span<const std::string>, CommandIo&);
};

// A command is reachable only through its row here; its line in the overview text is separate and
// has to be added by hand.
constexpr std::array commands = {
    Command{"list", list_usage, run_list},       Command{"check", check_usage, run_check},
    Command{"export", export_usage, run_export}, Command{"sheet", sheet_usage, run_sheet},
    Command{"pack", pack_usage, run_pack},       Command{"thumbnail", thumbnail_usage, run_thumbnail},
    Command{"repair", repair_usage, run_repair},
};

// --help asks for the usage anywhere before "--".
bool asks_for_help(std::span<const std::string> arguments) {
  // Without "--" this is the end of the arguments and all of them are searched; with it, as in
  // "check -- --help", the word after it stays an operand.
  const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
  return std::find(arguments.begin(), options_end, "--help") != options_end;
}

ExitCode run_command(std::span<const std::string> arguments, CommandIo& io) {
  if (arguments.empty()) throw usage_error("no command given (see egaarc --help)");
  const std::string& name = arguments[0];
  if (name == "--help") {
    io.out << overview;
    return ExitCode::success;
  }
  if (name == "--version") {
    // EGAARC_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    io.out << "egaarc " EGAARC_VERSION "\n";
    return ExitCode::success;
  }
  const auto command =
      std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; });
  if (command == commands.end())
    throw usage_error("unknown command " + quoted_text(name, Quoting::always) + " (see egaarc --help)");
  const std::span<const std::string> command_arguments = arguments.subspan(1);
  // Tested before the command parses anything, so help is shown even beside options that it would
  // refuse.
  if (asks_for_help(command_arguments)) {
    io.out << command->usage;
    return ExitCode::success;
  }
  return command->run(command_arguments, io);
}

}  // namespace

int run_egaarc(std::span<const std::string> arguments, CommandIo& io) {
  try {
    return static_cast<int>(run_command(arguments, io));
  } catch (const CommandFailure& failure) {
    io.err << "egaarc: " << failure.what() << '\n';
    return static_cast<int>(failure.code());
  } catch (const std::bad_alloc&) {
    // The memory errors carry no exit code of their own, so they fall through to the return at the
    // end.
    io.err << "egaarc: out of memory\n";
  } catch (const std::length_error&) {
    // A block larger than the standard library can allocate at all.
    io.err << "egaarc: out of memory\n";
  }
  return static_cast<int>(ExitCode::usage_or_io_error);
}

}  // namespace egaview::egaarc
