#include "tools/egaarc/commands/check_command.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "archive/offset_table_layout.h"
#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/records/record_survey.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

using ProblemsByPicture = std::vector<std::vector<std::string>>;

// Said after the problem of a table that the viewer cannot read, which is
// most often a damaged one.
constexpr std::string_view repair_hint = "egaarc repair may recover the pictures from the records themselves";

std::string picture_name(std::size_t index, std::int32_t offset) {
  return "picture " + std::to_string(picture_number(index)) + " at offset " + std::to_string(offset);
}

// The problems of one record by itself, the first that explains the others
// alone: a record past the end of the file has no header to speak of.
void add_record_problems(const RecordSurvey& record, const ArchiveFile& file,
                         std::vector<std::string>& problems) {
  if (record.offset >= file.size_bytes()) {
    problems.push_back("the record starts at or past the end of the file (" +
                       std::to_string(file.size_bytes()) + " bytes)");
    return;
  }
  if (record.end == RecordEnd::header_past_file_end) {
    problems.push_back("the record's header ends past the end of the file");
    return;
  }
  if (!record.is_drawn_picture()) {
    problems.push_back("not a picture (kind " + std::to_string(record.header.kind) + ")");
    return;
  }
  if (record.header.width <= 0 || record.header.height <= 0) {
    problems.push_back("width " + std::to_string(record.header.width) + " and height " +
                       std::to_string(record.header.height) + ": a picture needs both above 0");
    return;
  }
  if (record.end == RecordEnd::stream_past_file_end) {
    problems.push_back("the pixel stream ends past the end of the file");
  }
}

// Records that share bytes with the header and offset table or with another
// record. Entries of the same offset share their record, as the format
// allows, and are no problem.
void add_overlaps(const std::vector<RecordSurvey>& records, const ArchiveTable& table,
                  ProblemsByPicture& problems) {
  std::vector<std::size_t> by_offset(records.size());
  for (std::size_t i = 0; i < by_offset.size(); ++i) by_offset[i] = i;
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [&](std::size_t a, std::size_t b) { return records[a].offset < records[b].offset; });

  // The record that reaches furthest so far; at first the table.
  std::int64_t reach_end = table.table_end_offset;
  std::optional<std::size_t> reach_owner;
  std::optional<std::int32_t> previous_offset;
  for (const std::size_t index : by_offset) {
    const RecordSurvey& record = records[index];
    const std::int64_t end = record.offset + record.length_bytes;
    if (end == record.offset || record.offset == previous_offset) continue;
    previous_offset = record.offset;
    if (record.offset < reach_end) {
      problems[index].push_back(
          reach_owner
              ? "the record overlaps that of " + picture_name(*reach_owner, records[*reach_owner].offset)
              : "the record overlaps the archive's header and offset table, which end at offset " +
                    std::to_string(table.table_end_offset));
    }
    if (end > reach_end) {
      reach_end = end;
      reach_owner = index;
    }
  }
}

}  // namespace

ExitCode run_check(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("check", arguments, {});
  if (parsed.operands.size() != 1) throw usage_error("check: give one ARCHIVE (see egaarc check --help)");
  const ArchiveFile file(parsed.operands[0]);
  const std::string prefix = quoted_name(file.path()) + ": ";

  const ArchiveTable table = read_archive_table(file);
  if (table.condition != TableCondition::readable) {
    io.out << prefix << table_problem(table) << '\n';
    if (table.condition != TableCondition::empty_file) io.out << prefix << repair_hint << '\n';
    return ExitCode::problems_found;
  }
  std::size_t problem_count = 0;
  if (table.closing_entry_cut) {
    io.out << prefix << "the closing entry of the offset table, at offset "
           << table.table_end_offset - table_entry_size_bytes << ", ends past the end of the file\n";
    ++problem_count;
  }

  ProgressLine progress(io.err, io.progress, "checking");
  const std::vector<RecordSurvey> records = survey_records(file, table, progress);
  ProblemsByPicture problems(records.size());
  for (std::size_t index = 0; index < records.size(); ++index)
    add_record_problems(records[index], file, problems[index]);
  add_overlaps(records, table, problems);
  for (std::size_t index = 0; index < records.size(); ++index) {
    for (const std::string& problem : problems[index]) {
      io.out << prefix << picture_name(index, records[index].offset) << ": " << problem << '\n';
      ++problem_count;
    }
  }
  if (problem_count > 0) return ExitCode::problems_found;
  io.out << prefix << records.size() << " pictures, no problems\n";
  return ExitCode::success;
}

}  // namespace egaview::egaarc
