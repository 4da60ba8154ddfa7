#include "tools/egaarc/records/repaired_records.h"

#include <iterator>

#include "archive/nibble_writer.h"
#include "archive/stream_items.h"

namespace egaview::egaarc {

namespace {

// A cut picture as the viewer draws it: its stream as the file holds it,
// read on as zeros. Two zero bytes complete any item that the end of the
// file cuts; after them every pixel is colour 0, so the rest of the
// picture is written as one run of colour 0 rather than as the zeros.
RecordBytes completed_record(std::span<const std::uint8_t> bytes, const FoundRecord& record) {
  const auto in_file = bytes.subspan(static_cast<std::size_t>(record.offset + picture_header_size_bytes));
  std::vector<std::uint8_t> stream(in_file.begin(), in_file.end());
  stream.insert(stream.end(), 2, std::uint8_t{0});
  const std::int64_t pixel_count = std::int64_t{record.header.width} * record.header.height;
  const std::int64_t nibbles_in_file = 2 * std::ssize(in_file);
  ParseState state = stream_start(0);
  std::int64_t drawn = 0;
  while (drawn < pixel_count && nibble_of(state) < nibbles_in_file) {
    const StreamItem item = next_stream_item(stream, state).value();
    drawn += item.pixels;
    state = item.next;
  }
  // A 0 right after a single 0 starts a run at once; otherwise a single 0
  // comes first, and the next 0 starts the run.
  const std::int64_t at = nibble_of(state);
  const bool after_single_0 =
      !run_came_last(state) &&
      (stream[static_cast<std::size_t>((at - 1) / 2)] >> ((at - 1) % 2 == 0 ? 4 : 0) & 0x0F) == 0;
  NibbleWriter nibbles(std::move(stream), at);
  const std::int64_t left = pixel_count - drawn;
  if (left > 0) {
    nibbles.put(0);
    if (after_single_0) {
      nibbles.put_run_count(left - 1);
    } else if (left > 1) {
      nibbles.put(0);
      nibbles.put_run_count(left - 2);
    }
  }
  return picture_record(record.header, nibbles.take_bytes());
}

// The records made so far, each refused before its bytes are copied when
// the archive could not hold it: records that share their bytes may add up
// to far more than the file.
class ArchiveRoom {
 public:
  // Throws std::length_error when no record of record_bytes fits any more.
  void check(std::int64_t record_bytes) const { archive_length_bytes(count_ + 1, bytes_ + record_bytes); }
  void take(std::int64_t record_bytes) {
    check(record_bytes);
    ++count_;
    bytes_ += record_bytes;
  }

 private:
  std::int64_t count_ = 0;
  std::int64_t bytes_ = 0;
};

}  // namespace

bool is_repaired_picture(const FoundRecord& record, CutPictures cut) {
  return record.kind == FoundKind::picture ||
         (record.kind == FoundKind::cut_picture && cut == CutPictures::completed);
}

std::vector<RecordBytes> repaired_records(std::span<const std::uint8_t> bytes, const RecordScan& scan,
                                          CutPictures cut) {
  std::vector<RecordBytes> records;
  ArchiveRoom room;
  for (const FoundRecord& record : scan.records) {
    const auto record_bytes = bytes.subspan(static_cast<std::size_t>(record.offset));
    switch (record.kind) {
      case FoundKind::picture:
        room.take(record.length_bytes);
        records.emplace_back(record_bytes.begin(), record_bytes.begin() + record.length_bytes);
        break;
      case FoundKind::other_record:
        room.take(picture_header_size_bytes);
        records.emplace_back(record_bytes.begin(), record_bytes.begin() + picture_header_size_bytes);
        break;
      case FoundKind::cut_picture:
        if (cut == CutPictures::completed) {
          // Completed, it holds at least the rest of the file.
          room.check(std::ssize(record_bytes));
          records.push_back(completed_record(bytes, record));
          room.take(std::ssize(records.back()));
        }
        break;
    }
  }
  return records;
}

}  // namespace egaview::egaarc
