/*
 * Turns the operands into a list of archives and runs one report over each. Both ways an archive
 * can fail, an error noted while collecting and a CommandFailure thrown by the report, end in the
 * same catch, so one bad archive does not stop the rest.
 */
#include "tools/egaarc/commands/archive_reports.h"

#include <algorithm>

namespace egaview::egaarc {

std::vector<ArchiveOperand> archives_named(const ParsedArguments& parsed, std::string_view command) {
  if (parsed.operands.empty()) {
    throw usage_error(std::string(command) + ": give an ARCHIVE or a folder (see egaarc " +
                      std::string(command) + " --help)");
  }
  return collect_archives(
      parsed.operands, parsed.has(recursive_option.long_name) ? FolderWalk::recursive : FolderWalk::refused);
}

ExitCode report_each(const std::vector<ArchiveOperand>& archives, CommandIo& io,
                     const std::function<ExitCode(const std::filesystem::path&)>& report) {
  ExitCode worst = ExitCode::success;
  for (const ArchiveOperand& archive : archives) {
    ExitCode outcome = ExitCode::success;
    try {
      if (!archive.error.empty()) throw file_error(archive.path, archive.error);
      outcome = report(archive.path);
    } catch (const CommandFailure& failure) {
      io.err << "egaarc: " << failure.what() << '\n';
      outcome = failure.code();
    }
    // std::max compares the enumerators' values, so they must rise with severity, success lowest.
    worst = std::max(worst, outcome);
  }
  return worst;
}

}  // namespace egaview::egaarc
