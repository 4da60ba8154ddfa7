#include "tools/egaarc/record_survey.h"

#include <array>
#include <unordered_map>
#include <utility>

#include "archive/fast_pixel_decoder.h"
#include "archive/memory_byte_source.h"
#include "archive/screen_geometry.h"
#include "tools/egaarc/archive_block_source.h"

namespace egaview::egaarc {

namespace {

// Decoding only to find the stream's end draws nowhere.
struct NoPixels {
  void codes(std::int64_t, const std::uint8_t*, int) const {}
  void run(std::int64_t, std::int64_t, std::uint8_t) const {}
};

}  // namespace

PictureHeader read_record_header(const ArchiveFile& file, std::int32_t offset) {
  std::array<std::uint8_t, picture_header_size_bytes> bytes{};
  file.read_at(offset, bytes);
  MemoryByteSource header(bytes);
  return read_picture_header(header);
}

RecordSurvey survey_record(const ArchiveFile& file, std::int32_t offset, RunCountMemo& memo) {
  RecordSurvey record;
  record.offset = offset;
  record.header = read_record_header(file, offset);

  const std::int64_t stream_offset = std::int64_t{offset} + picture_header_size_bytes;
  if (stream_offset > file.size_bytes()) {
    record.end = RecordEnd::header_past_file_end;
    record.length_bytes = std::max<std::int64_t>(0, file.size_bytes() - offset);
    return record;
  }
  record.length_bytes = picture_header_size_bytes;
  if (!record.has_pixels()) return record;

  const ArchiveBlockSource stream(file, stream_offset);
  const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, stream.bytes_in_file(), &memo, stream_offset};
  const std::int64_t stream_bytes =
      fast_decode_linear(record.header, stream, NoPixels{}, DecodeExtent::whole_picture, options);
  if (stream_bytes > stream.bytes_in_file()) {
    record.end = RecordEnd::stream_past_file_end;
    record.length_bytes = file.size_bytes() - offset;
  } else {
    record.length_bytes += stream_bytes;
  }
  return record;
}

std::vector<RecordSurvey> survey_records(const ArchiveFile& file, const ArchiveTable& table,
                                         ProgressLine& progress) {
  std::vector<RecordSurvey> records;
  records.reserve(table.offsets.size());
  std::unordered_map<std::int32_t, std::size_t> first_with_offset;
  RunCountMemo memo;
  for (const std::int32_t offset : table.offsets) {
    const auto [known, is_new] = first_with_offset.try_emplace(offset, records.size());
    RecordSurvey record = is_new ? survey_record(file, offset, memo) : records[known->second];
    records.push_back(std::move(record));
    progress.show(static_cast<std::int64_t>(records.size()), std::ssize(table.offsets));
  }
  progress.finish();
  return records;
}

RecordState record_state(const RecordSurvey& record) {
  if (!record.is_drawn_picture()) return RecordState::not_a_picture;
  if (record.end != RecordEnd::in_file) return RecordState::ends_past_file_end;
  if (!record.has_pixels()) return RecordState::nothing_to_draw;
  if (record.header.width > screen_width_px || record.header.height > screen_height_px)
    return RecordState::cut_to_screen;
  return RecordState::ok;
}

std::string record_state_text(const RecordSurvey& record) {
  switch (record_state(record)) {
    case RecordState::ok: return "ok";
    case RecordState::ends_past_file_end: return "ends past the end of the file";
    case RecordState::not_a_picture: return "not a picture (kind " + std::to_string(record.header.kind) + ")";
    case RecordState::nothing_to_draw: return "nothing to draw";
    case RecordState::cut_to_screen: return "cut to the screen";
  }
  return "";
}

}  // namespace egaview::egaarc
