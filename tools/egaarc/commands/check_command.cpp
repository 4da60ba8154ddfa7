/*
 * Runs the check command: for each archive it gathers the problems into an ArchiveCheck, then
 * writes that as text or as JSON. check_archive reads the offset table first and stops there if it
 * is unreadable; otherwise it surveys the records, asks record_problem about each one and lets
 * add_overlaps compare them with one another. Both writers work from the same Problem values, so a
 * new kind of problem needs only its code, fields and words. run_check passes this work to
 * report_each, which handles failures of single archives and combines the exit codes.
 */
#include "tools/egaarc/commands/check_command.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "archive/offset_table_layout.h"
#include "tools/egaarc/commands/archive_reports.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/records/record_survey.h"
#include "tools/egaarc/reports/counted.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

enum class CheckFormat { text, json };
enum class Verbosity { all, problems_only };

constexpr std::array check_options = {
    OptionDefinition{"--json", "", OptionValue::none},
    OptionDefinition{"--quiet", "-q", OptionValue::none},
    recursive_option,
};

// Said after the problem of a table that the viewer cannot read, which is
// most often a damaged one.
constexpr std::string_view repair_hint = "egaarc repair may recover the pictures from the records themselves";

// A field of a problem for scripts: its name and its value as JSON.
struct ProblemField {
  std::string_view name;
  std::string value;

  ProblemField(std::string_view field_name, std::int64_t number)
      : name(field_name), value(std::to_string(number)) {}
  // json_string makes the text a JSON value here, because write_json puts value into its output as
  // it stands.
  ProblemField(std::string_view field_name, std::string_view text)
      : name(field_name), value(json_string(text)) {}
};

// One problem: its code and fields for scripts, its words for people, and
// the picture it belongs to, if any.
struct Problem {
  std::optional<std::size_t> index;
  // Means something only when index is set; both writers leave it out otherwise.
  std::int32_t offset = 0;
  std::string_view code;
  std::vector<ProblemField> fields;
  std::string text;
};

std::string picture_name(std::size_t index, std::int32_t offset) {
  return "picture " + std::to_string(picture_number(index)) + " at offset " + std::to_string(offset);
}

Problem table_condition_problem(const ArchiveTable& table) {
  Problem problem{std::nullopt, 0, table_condition_code(table.condition), {}, table_problem(table)};
  if (table.condition == TableCondition::too_many_pictures)
    problem.fields = {{"pictures", table.picture_count}};
  if (table.condition == TableCondition::never_closes) problem.fields = {{"end_offset", table.end_offset}};
  if (table.condition == TableCondition::other_format) problem.fields = {{"format", table.other_format}};
  return problem;
}

// The one problem of a record by itself, the one that explains the others.
std::optional<Problem> record_problem(const RecordSurvey& record, std::size_t index,
                                      const ArchiveFile& file) {
  const RecordState state = record_state(record, file.size_bytes());
  // A record without a problem of its own may still gain one from add_overlaps.
  if (!is_problem(state)) return std::nullopt;
  Problem problem{index, record.offset, record_state_code(state), {}, record_state_text(record, state)};
  if (state == RecordState::not_a_picture) problem.fields = {{"kind", record.header.kind}};
  if (state == RecordState::nothing_to_draw)
    problem.fields = {{"width", record.header.width}, {"height", record.header.height}};
  return problem;
}

// Records that share bytes with the header and offset table or with another
// record. Entries of the same offset share their record, as the format
// allows, and are no problem.
void add_overlaps(const std::vector<RecordSurvey>& records, const ArchiveTable& table,
                  std::vector<std::vector<Problem>>& problems) {
  std::vector<std::size_t> by_offset(records.size());
  for (std::size_t i = 0; i < by_offset.size(); ++i) by_offset[i] = i;
  // In order of offset, a record need only be compared with what came before it, so one pass is
  // enough. The stable sort keeps entries of one offset in picture order, so the lowest numbered
  // picture stands for the record they share.
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [&](std::size_t a, std::size_t b) { return records[a].offset < records[b].offset; });

  // The record that reaches furthest so far; at first the table.
  std::int64_t reach_end = table.table_end_offset;
  // None while the table itself reaches furthest, which tells the two kinds of overlap apart.
  std::optional<std::size_t> reach_owner;
  std::optional<std::int32_t> previous_offset;
  for (const std::size_t index : by_offset) {
    const RecordSurvey& record = records[index];
    const std::int64_t end = record.offset + record.length_bytes;
    // A record of no bytes cannot overlap anything, and a repeated offset is the shared record
    // already handled.
    if (end == record.offset || record.offset == previous_offset) continue;
    previous_offset = record.offset;
    // With the table ending at 100 and records at 100 to 150, 120 to 130 and 140 to 160, the
    // second and third are both reported against the first, since the second does not extend the
    // reach. A record that starts exactly at reach_end does not overlap.
    if (record.offset < reach_end) {
      if (reach_owner) {
        const std::int32_t other_offset = records[*reach_owner].offset;
        problems[index].push_back(
            {index,
             record.offset,
             "overlaps_picture",
             {{"other_picture", static_cast<std::int64_t>(picture_number(*reach_owner))},
              {"other_offset", other_offset}},
             "the record overlaps that of " + picture_name(*reach_owner, other_offset)});
      } else {
        problems[index].push_back(
            {index,
             record.offset,
             "overlaps_table",
             {{"table_end_offset", table.table_end_offset}},
             "the record overlaps the archive's header and offset table, which end at offset " +
                 std::to_string(table.table_end_offset)});
      }
    }
    if (end > reach_end) {
      reach_end = end;
      reach_owner = index;
    }
  }
}

struct ArchiveCheck {
  TableCondition condition;
  std::optional<std::size_t> picture_count;  // none when the table cannot be read
  std::vector<Problem> problems;
};

ArchiveCheck check_archive(const ArchiveFile& file, CommandIo& io) {
  const ArchiveTable table = read_archive_table(file);
  // Without a readable table there are no offsets to survey, so its condition is the only problem
  // and the count stays none.
  if (table.condition != TableCondition::readable)
    return {table.condition, std::nullopt, {table_condition_problem(table)}};
  ArchiveCheck check{table.condition, table.offsets.size(), {}};
  if (table.closing_entry_cut) {
    // table_end_offset counts the closing entry as if it were whole, although the file ends before
    // it, so one entry back is where it begins.
    const std::int64_t offset = table.table_end_offset - table_entry_size_bytes;
    check.problems.push_back({std::nullopt,
                              0,
                              "closing_entry_cut",
                              {{"offset", offset}},
                              "the closing entry of the offset table, at offset " + std::to_string(offset) +
                                  ", ends past the end of the file"});
  }
  ProgressLine progress(io.err, io.progress, "checking");
  const std::vector<RecordSurvey> records = survey_records(file, table, progress);
  // One list per picture, so that the output follows picture order although add_overlaps works in
  // offset order; a record's own problem comes before its overlap.
  std::vector<std::vector<Problem>> by_picture(records.size());
  for (std::size_t index = 0; index < records.size(); ++index) {
    if (std::optional<Problem> problem = record_problem(records[index], index, file))
      by_picture[index].push_back(std::move(*problem));
  }
  add_overlaps(records, table, by_picture);
  for (std::vector<Problem>& problems : by_picture) {
    for (Problem& problem : problems) check.problems.push_back(std::move(problem));
  }
  return check;
}

void write_text(std::ostream& out, const ArchiveFile& file, const ArchiveCheck& check, Verbosity verbosity) {
  const std::string prefix = quoted_name(file.path()) + ": ";
  for (const Problem& problem : check.problems) {
    out << prefix;
    if (problem.index) out << picture_name(*problem.index, problem.offset) << ": ";
    out << problem.text << '\n';
  }
  // An empty file or one of another format holds no records to recover.
  if (!check.picture_count && check.condition != TableCondition::empty_file &&
      check.condition != TableCondition::other_format)
    out << prefix << repair_hint << '\n';
  // The count can be read here because an unreadable table leaves a problem in the list, so an
  // empty list means that the count is set.
  if (check.problems.empty() && verbosity == Verbosity::all)
    out << prefix << counted(static_cast<std::int64_t>(*check.picture_count), "picture") << ", no problems\n";
}

void write_json(std::ostream& out, const ArchiveFile& file, const ArchiveCheck& check) {
  out << "{\"archive\": " << json_string(file.path().native()) << ", \"pictures\": ";
  if (check.picture_count) {
    out << *check.picture_count;
  } else {
    out << "null";
  }
  out << ", \"problems\": [";
  for (std::size_t i = 0; i < check.problems.size(); ++i) {
    const Problem& problem = check.problems[i];
    out << (i == 0 ? "\n" : ",\n") << "  {";
    if (problem.index)
      out << "\"picture\": " << picture_number(*problem.index) << ", \"offset\": " << problem.offset << ", ";
    out << "\"state\": \"" << problem.code << '"';
    for (const ProblemField& field : problem.fields) out << ", \"" << field.name << "\": " << field.value;
    out << '}';
  }
  out << (check.problems.empty() ? "]}" : "\n]}");
}

}  // namespace

ExitCode run_check(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("check", arguments, check_options);
  // Operands are resolved before the "[" is written, so a usage error does not leave half an array
  // on the output.
  const std::vector<ArchiveOperand> archives = archives_named(parsed, "check");
  const CheckFormat format = parsed.has("--json") ? CheckFormat::json : CheckFormat::text;
  const Verbosity verbosity = parsed.has("--quiet") ? Verbosity::problems_only : Verbosity::all;

  // True until an object has been written, not until an archive has been read: archives that fail
  // or that --quiet leaves out must not bring a comma with them.
  bool first = true;
  if (format == CheckFormat::json) io.out << "[";
  const ExitCode outcome = report_each(archives, io, [&](const std::filesystem::path& path) {
    const ArchiveFile file(path);
    // The whole check runs before any output for this archive, so a CommandFailure from it leaves
    // the array well formed.
    const ArchiveCheck check = check_archive(file, io);
    if (format == CheckFormat::json) {
      if (!check.problems.empty() || verbosity == Verbosity::all) {
        io.out << (first ? "\n" : ",\n");
        write_json(io.out, file, check);
        first = false;
      }
    } else {
      write_text(io.out, file, check, verbosity);
    }
    // --quiet hides the line or object of an archive without problems but does not touch the exit
    // code.
    return check.problems.empty() ? ExitCode::success : ExitCode::problems_found;
  });
  // report_each returns after failures of single archives too, so the bracket still closes the
  // array; with no object written the result is "[]".
  if (format == CheckFormat::json) io.out << (first ? "]\n" : "\n]\n");
  return outcome;
}

}  // namespace egaview::egaarc
