// Fuzzes the scan behind egaarc repair on any bytes, and checks what it
// promises: the records it finds stand in file order inside the file; each
// picture's stream, decoded by the decoder itself, ends where the record
// ends; no unexplained range overlaps a record; and the repaired archive is
// sound: scanned again, it gives back the same records, all named by its
// table, and a kept cut picture holds the pixels the viewer draws from the
// damaged bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/plain_stream_end.h"
#include "tools/egaarc/records/record_scan.h"
#include "tools/egaarc/records/repaired_records.h"

namespace {

using egaview::fuzzing::require;
using namespace egaview;
using namespace egaview::egaarc;

// Pictures of more pixels than this are not decoded at their own size.
constexpr std::int64_t max_compared_px = 1 << 18;

void check_found_records(std::span<const std::uint8_t> bytes, const RecordScan& scan) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t previous = -1;
  for (const FoundRecord& record : scan.records) {
    require(record.offset > previous, "records stand in file order, each once");
    require(record.offset >= 7 && record.length_bytes >= 8 && record.offset + record.length_bytes <= size,
            "a record lies inside the file, after the archive's header");
    previous = record.offset;
    if (record.kind != FoundKind::picture) continue;
    require(record.header.kind == drawn_picture_kind && record.header.width > 0 && record.header.height > 0,
            "a picture is of kind 3 with pixels");
    const std::optional<std::int64_t> read = egaview::testing::plain_stream_length_bytes(
        record.header, bytes.subspan(static_cast<std::size_t>(record.offset + 8)));
    require(read.has_value(), "a picture's stream ends inside the file");
    require(record.offset + 8 + *read == record.offset + record.length_bytes,
            "a picture's stream ends where the decoder ends it");
  }
  for (const ByteRange& range : scan.unexplained) {
    require(range.begin < range.end && range.end <= size, "an unexplained range lies inside the file");
    for (const FoundRecord& record : scan.records) {
      require(range.end <= record.offset || range.begin >= record.offset + record.length_bytes,
              "no record explains an unexplained byte");
    }
  }
}

void check_repaired_archive(std::span<const std::uint8_t> bytes, const RecordScan& scan) {
  const std::vector<RecordBytes> records = repaired_records(bytes, scan, CutPictures::completed);
  if (records.empty()) return;
  std::vector<std::uint8_t> archive;
  try {
    archive = archive_bytes(records);
  } catch (const std::length_error&) {
    return;  // more than one archive holds
  }
  const RecordScan again = scan_records(archive);
  require(again.records.size() == records.size(), "the repaired archive holds the records written");
  bool only_pictures = true;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FoundRecord& record = again.records[i];
    require(record.found_by == FoundBy::table, "the repaired archive's table names every record");
    const auto written = std::span(archive).subspan(static_cast<std::size_t>(record.offset),
                                                    static_cast<std::size_t>(record.length_bytes));
    require(std::equal(written.begin(), written.end(), records[i].begin(), records[i].end()),
            "each record of the repaired archive is the one written");
    only_pictures = only_pictures && record.kind == FoundKind::picture;
  }
  require(again.archive_sound == only_pictures, "a repaired archive of pictures is sound");

  // A kept cut picture: the pixels the viewer draws from the damaged bytes.
  std::size_t written_index = 0;
  for (const FoundRecord& record : scan.records) {
    if (record.kind == FoundKind::cut_picture &&
        std::int64_t{record.header.width} * record.header.height <= max_compared_px) {
      Picture viewer_draws(record.header.width, record.header.height);
      MemoryByteSource damaged(bytes.subspan(static_cast<std::size_t>(record.offset + 8)));
      decode_pixel_stream(record.header, damaged, viewer_draws, DecodeExtent::whole_picture);
      Picture repaired(record.header.width, record.header.height);
      MemoryByteSource kept(std::span(records[written_index]).subspan(8));
      decode_pixel_stream(record.header, kept, repaired, DecodeExtent::whole_picture);
      require(repaired == viewer_draws, "a kept cut picture is drawn as the viewer draws it");
    }
    written_index += 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const RecordScan scan = scan_records(bytes);
  check_found_records(bytes, scan);
  check_repaired_archive(bytes, scan);
  return 0;
}
