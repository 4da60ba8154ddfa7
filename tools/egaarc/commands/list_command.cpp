/*
 * Surveys the picture records of each archive named and prints them as aligned text tables or as
 * one JSON array. run_list hands report_each a function that opens an archive, reads its offset
 * table, refuses an unreadable one, surveys the records and only then writes. The two writers take
 * the same survey and work out each state from the record and the file size. The flag named first
 * is shared by all archives and decides the separators between them.
 */
#include "tools/egaarc/commands/list_command.h"

#include <array>
#include <iomanip>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "tools/egaarc/commands/archive_reports.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/records/record_survey.h"
#include "tools/egaarc/reports/counted.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

enum class ListFormat { text, json };

constexpr std::array list_options = {OptionDefinition{"--json", "", OptionValue::none}, recursive_option};

// Entries of the same offset share one record, counted once.
std::int64_t record_bytes_total(const std::vector<RecordSurvey>& records) {
  std::unordered_set<std::int32_t> counted;
  std::int64_t total = 0;
  for (const RecordSurvey& record : records) {
    // insert reports true in second only when the offset is new. Two entries at offset 100 with a
    // record of 50 bytes therefore add 50, not 100. Records at different offsets are added in full
    // even where their bytes overlap.
    if (counted.insert(record.offset).second) total += record.length_bytes;
  }
  return total;
}

// One row of the table: the columns right-aligned, the state last.
template <typename... Columns>
void write_row(std::ostream& out, std::string_view state, const Columns&... columns) {
  // One width for each column before the state. The fold below steps through them from left to
  // right, so a call may pass at most six columns; a seventh needs a width here.
  constexpr std::array widths = {5, 10, 8, 8, 8, 10};
  std::size_t column = 0;
  ((out << std::setw(widths[column++]) << columns), ...);
  // setw holds for one output only, so the state is printed without padding and may be of any
  // length.
  out << "  " << state << '\n';
}

void write_text(std::ostream& out, const ArchiveFile& file, const std::vector<RecordSurvey>& records) {
  // The captions go through write_row as well, which keeps them lined up with the numbers below.
  write_row(out, "state", "index", "offset", "kind", "width", "height", "bytes");
  std::size_t ok = 0;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const RecordSurvey& record = records[index];
    const RecordState state = record_state(record, file.size_bytes());
    write_row(out, record_state_text(record, state), picture_number(index), record.offset, record.header.kind,
              record.header.width, record.header.height, record.length_bytes);
    if (state == RecordState::ok) ++ok;
  }
  out << "total: " << counted(std::ssize(records), "picture") << ", " << ok << " ok; "
      << record_bytes_total(records) << " bytes in records; the file has " << file.size_bytes() << " bytes\n";
}

void write_json(std::ostream& out, const ArchiveFile& file, const ArchiveTable& table,
                const std::vector<RecordSurvey>& records) {
  out << "{\"archive\": " << json_string(file.path().native()) << ", \"file_bytes\": " << file.size_bytes()
      << ", \"end_offset\": " << table.end_offset << ", \"pictures\": [";
  for (std::size_t index = 0; index < records.size(); ++index) {
    const RecordSurvey& record = records[index];
    // The separator comes before each object and not after it, so the last one leaves no trailing
    // comma, which JSON forbids. With no records the array is still valid, holding just a line
    // break.
    out << (index == 0 ? "\n" : ",\n") << "  {\"index\": " << picture_number(index)
        << ", \"offset\": " << record.offset << ", \"kind\": " << record.header.kind
        << ", \"width\": " << record.header.width << ", \"height\": " << record.header.height
        << ", \"bytes\": " << record.length_bytes << ", \"state\": \""
        << record_state_code(record_state(record, file.size_bytes())) << "\"}";
  }
  // No line break follows the brace, since run_list puts a comma or the closing bracket after it.
  out << "\n], \"record_bytes\": " << record_bytes_total(records) << "}";
}

}  // namespace

ExitCode run_list(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("list", arguments, list_options);
  const std::vector<ArchiveOperand> archives = archives_named(parsed, "list");
  const ListFormat format = parsed.has("--json") ? ListFormat::json : ListFormat::text;
  // With more than one archive, each table is headed by the archive's name.
  const bool headed = archives.size() > 1;

  bool first = true;
  if (format == ListFormat::json) io.out << "[";
  const ExitCode outcome = report_each(archives, io, [&](const std::filesystem::path& path) {
    // Everything that reads the archive comes before the first write to io.out. An archive that
    // throws on the way leaves no half-written table or object, and first keeps its value for the
    // next archive.
    const ArchiveFile file(path);
    const ArchiveTable table = read_archive_table(file);
    require_readable_table(table, file);
    ProgressLine progress(io.err, io.progress, "reading");
    const std::vector<RecordSurvey> records = survey_records(file, table, progress);
    if (format == ListFormat::json) {
      io.out << (first ? "\n" : ",\n");
      write_json(io.out, file, table, records);
    } else {
      if (headed) io.out << (first ? "" : "\n") << "Archive: " << quoted_name(file.path()) << '\n';
      write_text(io.out, file, records);
    }
    first = false;
    return ExitCode::success;
  });
  // When no archive was written, the opening bracket is still alone on its line and the result is
  // the empty array [].
  if (format == ListFormat::json) io.out << (first ? "]\n" : "\n]\n");
  return outcome;
}

}  // namespace egaview::egaarc
