/*
 * Scans a damaged archive for records and writes those it can keep into a new archive. run_repair
 * reads the whole file, reports a table it cannot read, scans the bytes, describes each record and
 * each unexplained range, and then builds and writes the result. The choice made by --keep-cut
 * must reach the report, the count and the rebuilding alike, or the messages would not match the
 * archive written. The output is written after all the other steps that can refuse the job.
 */
#include "tools/egaarc/commands/repair_command.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/offset_table_layout.h"
#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_output.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/records/record_scan.h"
#include "tools/egaarc/records/repaired_records.h"
#include "tools/egaarc/reports/counted.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

constexpr std::array repair_options = {
    OptionDefinition{"--keep-cut", "", OptionValue::none},
    OptionDefinition{"--force", "", OptionValue::none},
    OptionDefinition{"--quiet", "-q", OptionValue::none},
};

// Refused by its size alone when no archive could be that long: the file is
// held whole while it is scanned.
std::vector<std::uint8_t> file_bytes(const ArchiveFile& file) {
  // Tested before the vector below is allocated, so an oversized file costs no memory. A file of
  // exactly offset_limit bytes is refused too.
  if (file.size_bytes() >= offset_limit) {
    throw file_problem(file.path(), std::to_string(file.size_bytes()) +
                                        " bytes, too large for an archive, which is shorter than 16 MiB");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size_bytes()));
  file.read_at(0, bytes);
  return bytes;
}

std::string size_text(const PictureHeader& header) {
  return std::to_string(header.width) + " x " + std::to_string(header.height);
}

std::string found_by_text(FoundBy found_by) {
  // There is no default case, so that compilers can warn when a new FoundBy value has no text
  // here. The return after the switch serves values outside the enumeration.
  switch (found_by) {
    case FoundBy::table: return "named by the table";
    case FoundBy::after_table: return "found by the scan where the offset table ends";
    case FoundBy::after_record: return "found by the scan where the record before ends";
    case FoundBy::before_file_end: return "found by the scan, its stream ending where the file ends";
    case FoundBy::before_record: return "found by the scan, its stream ending where the record after begins";
    case FoundBy::before_header:
      return "found by the scan, its stream ending where another picture's header begins";
    case FoundBy::screen_sized:
      return "found by the scan, no larger than the screen, its stream followed by bytes no record explains";
  }
  return "";
}

std::string record_line(const FoundRecord& record, CutPictures cut) {
  std::string line = "offset " + std::to_string(record.offset) + ": ";
  // other_record covers two cases: a record of another kind, and one of the picture kind that has
  // nothing to draw. The header's kind tells them apart.
  if (record.kind == FoundKind::other_record) {
    line += record.header.kind == drawn_picture_kind
                ? "picture " + size_text(record.header) + ", nothing to draw"
                : "kind " + std::to_string(record.header.kind);
  } else {
    line += "picture " + size_text(record.header);
  }
  line += ", " + std::to_string(record.length_bytes) + " bytes, ";
  line += found_by_text(record.found_by);
  switch (record.kind) {
    case FoundKind::picture: break;
    case FoundKind::other_record: line += ", kept in its place"; break;
    case FoundKind::cut_picture:
      line += ", its pixel stream cut by the end of the file: ";
      // The wording follows the same cut value that is passed to repaired_records, so the line
      // tells what happens to this picture in this run.
      line +=
          cut == CutPictures::completed ? "kept, completed with colour 0" : "left out (--keep-cut keeps it)";
      break;
  }
  return line;
}

}  // namespace

ExitCode run_repair(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("repair", arguments, repair_options);
  if (parsed.operands.size() != 2)
    throw usage_error("repair: give DAMAGED and OUT (see egaarc repair --help)");
  const std::filesystem::path out = parsed.operands[1];
  const Replacement replacement = parsed.has("--force") ? Replacement::allowed : Replacement::refused;
  const CutPictures cut = parsed.has("--keep-cut") ? CutPictures::completed : CutPictures::left_out;
  // With the archive on standard output, the reports go with the messages.
  std::ostream& report = output_kind(out, replacement) == OutputKind::standard_output ? io.err : io.out;

  // Opened after output_kind has been asked about OUT, so an objection to the output comes before
  // the damaged file is read.
  const ArchiveFile file(parsed.operands[0]);
  const std::vector<std::uint8_t> bytes = file_bytes(file);
  const std::string prefix = quoted_name(file.path()) + ": ";
  const ArchiveTable table = read_archive_table(file);
  // With --quiet the summary line alone is printed; an ostream without a
  // buffer discards the rest.
  std::ostream discarded(nullptr);
  // The lines are still composed under --quiet and then dropped by the stream without a buffer.
  // The summary at the end goes to report directly and so is printed in either case.
  std::ostream& details = parsed.has("--quiet") ? discarded : report;
  // An unreadable table is reported but does not end the command, unlike in run_list, because the
  // scan works from the bytes and may still find records.
  if (table.condition != TableCondition::readable) details << prefix << table_problem(table) << '\n';

  const RecordScan scan = scan_records(bytes);
  for (const FoundRecord& record : scan.records) details << prefix << record_line(record, cut) << '\n';
  for (const ByteRange& range : scan.unexplained) {
    // end lies one past the range, hence the 1 taken off: begin 100 and end 110 print as offsets
    // 100 to 109, 10 bytes.
    details << prefix << "offsets " << range.begin << " to " << range.end - 1 << ", "
            << counted(range.end - range.begin, "byte") << ": no record explains them\n";
  }
  // Counts pictures apart from records of other kinds. The number decides whether anything is
  // written at all and appears again in the summary.
  const auto pictures =
      std::count_if(scan.records.begin(), scan.records.end(),
                    [&](const FoundRecord& record) { return is_repaired_picture(record, cut); });
  // Thrown before anything is written, so an archive without a single picture to keep leaves OUT
  // as it was, even if other records were found.
  if (pictures == 0) throw file_problem(file.path(), "no picture records found; nothing written");

  std::vector<RecordBytes> records;
  try {
    records = repaired_records(bytes, scan, cut);
  } catch (const std::length_error& error) {
    // A length_error concerns the archive being built, so the message names OUT and not the
    // damaged file.
    throw file_problem(out, error.what());
  }
  write_archive_file(out, records, replacement);
  // The first number counts all records written and the second the pictures among them, as in 3
  // records written, 2 of them pictures.
  report << quoted_name(out) << ": " << counted(std::ssize(records), "record") << " written, "
         << (pictures == 1 ? "1 of them a picture" : std::to_string(pictures) + " of them pictures") << '\n';
  // A repair that succeeds still returns problems_found when the scan did not find the input
  // sound, so a script can tell a damaged archive from a sound one.
  return scan.archive_sound ? ExitCode::success : ExitCode::problems_found;
}

}  // namespace egaview::egaarc
