// Fuzzes what egaarc list and check find out about each record of an archive
// file: the bytes it takes and whether it ends inside the file. Each stream
// is decoded on its own up to the record after it in file order, and one
// that runs on over it is followed through the bytes the records share; the
// plain decoder, reading each record's stream from its start, must agree
// with both ways.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "fuzz/fuzz_archive_file.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/plain_stream_end.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/records/record_survey.h"

namespace {

using egaview::fuzzing::require;
using namespace egaview;
using namespace egaview::egaarc;

// Pictures of more pixels than this are not decoded by the plain decoder,
// which takes a step for every pixel, nor more pixels than this in all.
constexpr std::int64_t max_compared_px = 1 << 20;
constexpr std::int64_t max_compared_total_px = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::FuzzArchiveFile archive;
  const std::span<const std::uint8_t> bytes(data, size);
  archive.write(bytes);
  const ArchiveFile file(archive.name());
  const ArchiveTable table = read_archive_table(file);
  if (table.condition != TableCondition::readable) return 0;
  std::ostringstream terminal;
  ProgressLine progress(terminal, ProgressDisplay::hidden, "reading");
  const std::vector<RecordSurvey> records = survey_records(file, table, progress);
  require(records.size() == table.offsets.size(), "one record for every entry, in table order");

  std::int64_t compared_px = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const RecordSurvey& record = records[i];
    require(record.offset == table.offsets[i], "each record is the one its entry names");
    if (std::int64_t{record.offset} + 8 > std::ssize(bytes)) {
      require(record.end == RecordEnd::header_past_file_end,
              "a header cut by the end of the file is said to be");
      continue;
    }
    if (!record.has_pixels()) {
      require(record.end == RecordEnd::in_file && record.length_bytes == 8,
              "a record without pixels is its header");
      continue;
    }
    const std::int64_t pixels = std::int64_t{record.header.width} * record.header.height;
    if (pixels > max_compared_px || compared_px + pixels > max_compared_total_px) continue;
    compared_px += pixels;
    const std::optional<std::int64_t> stream = testing::plain_stream_length_bytes(
        record.header, bytes.subspan(static_cast<std::size_t>(record.offset) + 8));
    if (stream) {
      require(record.end == RecordEnd::in_file && record.length_bytes == 8 + *stream,
              "a stream that ends inside the file ends where the decoder ends it");
    } else {
      require(record.end == RecordEnd::stream_past_file_end &&
                  record.length_bytes == std::ssize(bytes) - record.offset,
              "a stream that needs bytes past the end of the file is said to");
    }
  }
  return 0;
}
