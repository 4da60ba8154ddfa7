/*
 * Turns a list of PNG images into a new archive. run_pack settles the options and the output
 * first, then reads each image into a record held in memory, and writes the archive in one step at
 * the end.
 */
#include "tools/egaarc/commands/pack_command.h"

#include <array>
#include <filesystem>
#include <vector>

#include "archive/archive_writer.h"
#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/files/archive_output.h"
#include "tools/egaarc/images/ega_png_reader.h"

namespace egaview::egaarc {

namespace {

constexpr std::array pack_options = {
    OptionDefinition{"--nearest", "", OptionValue::none},
    OptionDefinition{"--dither", "", OptionValue::none},
    OptionDefinition{"--force", "", OptionValue::none},
};

}  // namespace

ExitCode run_pack(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("pack", arguments, pack_options);
  if (parsed.operands.size() < 2) {
    throw usage_error("pack: give OUT and at least one PICTURE.png (see egaarc pack --help)");
  }
  const std::filesystem::path out = parsed.operands[0];
  const Replacement replacement = parsed.has("--force") ? Replacement::allowed : Replacement::refused;
  if (parsed.has("--nearest") && parsed.has("--dither"))
    throw usage_error("pack: give --nearest or --dither, not both");
  // Both options together were refused above, so the order of these tests does not matter. With
  // neither, colours must match exactly.
  const ColourMatching matching = parsed.has("--dither")    ? ColourMatching::diffused
                                  : parsed.has("--nearest") ? ColourMatching::nearest
                                                            : ColourMatching::exact;
  // The kind returned is not needed here. The call stands before the loop so that an objection to
  // OUT comes before the work of reading images.
  output_kind(out, replacement);

  // The first operand is OUT. The check for two operands above guarantees that at least one input
  // is left.
  const std::span<const std::string> inputs(parsed.operands.begin() + 1, parsed.operands.end());
  std::vector<RecordBytes> records;
  records.reserve(inputs.size());
  ProgressLine progress(io.err, io.progress, "packing");
  for (const std::string& input : inputs) {
    records.push_back(drawn_picture_record(read_ega_png(input, matching)));
    progress.show(std::ssize(records), std::ssize(inputs));
  }
  progress.finish();

  // Reached only when every image has become a record, so an image that throws leaves OUT
  // untouched.
  write_archive_file(out, records, replacement);
  return ExitCode::success;
}

}  // namespace egaview::egaarc
