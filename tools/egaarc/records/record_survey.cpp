/*
 * Measures each record an archive's offset table names and sums up the result as one state.
 * survey_records walks the distinct offsets in file order, and survey_record reads a header, then
 * decodes the stream without drawing to learn its length. A RunCountMemo and a RunningOnStreams
 * are shared by the whole walk; the latter also gives the offsets and settles streams that pass
 * the next record's start. The results are then put back in table order. record_state turns one
 * survey and the file's length into a state, from which the code, the text and is_problem follow.
 */
#include "tools/egaarc/records/record_survey.h"

#include <algorithm>
#include <array>

#include "archive/fast_pixel_decoder.h"
#include "archive/memory_byte_source.h"
#include "archive/run_count_memo.h"
#include "archive/screen_geometry.h"
#include "tools/egaarc/files/archive_block_source.h"
#include "tools/egaarc/records/running_on_streams.h"

namespace egaview::egaarc {

namespace {

// Decoding only to find the stream's end draws nowhere.
struct NoPixels {
  void codes(std::int64_t, const std::uint8_t*, int) const {}
  void run(std::int64_t, std::int64_t, std::uint8_t) const {}
};

// The record at offset; its stream is decoded on its own up to where the
// record after it starts, and found by running_on when it goes on past
// that.
RecordSurvey survey_record(const ArchiveFile& file, std::int32_t offset, RunCountMemo& memo,
                           RunningOnStreams& running_on) {
  RecordSurvey record;
  record.offset = offset;
  record.header = read_record_header(file, offset);

  const std::int64_t stream_offset = std::int64_t{offset} + picture_header_size_bytes;
  // A header that ends exactly at the end of the file still passes. Past this test the stream
  // starts inside the file or at its end, so the upper bound of the clamp below is not negative.
  if (stream_offset > file.size_bytes()) {
    record.end = RecordEnd::header_past_file_end;
    // In a file of 1000 bytes, a record at 998 takes 2 bytes; one at 1003 would give -3, so it
    // takes 0.
    record.length_bytes = std::max<std::int64_t>(0, file.size_bytes() - offset);
    return record;
  }
  record.length_bytes = picture_header_size_bytes;
  if (!record.has_pixels()) return record;

  const ArchiveBlockSource stream(file, stream_offset);
  // The next record may start inside this one's header, which makes the difference negative; 0
  // then stands for no stream bytes before it.
  const std::int64_t bytes_before_next = std::clamp<std::int64_t>(
      running_on.next_record_offset(offset) - stream_offset, 0, stream.bytes_in_file());
  // Decoding may stop once past the record after, as if the file ended there.
  const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, bytes_before_next, &memo, stream_offset};
  std::int64_t stream_bytes =
      fast_decode_linear(record.header, stream, NoPixels{}, DecodeExtent::whole_picture, options);
  // With 100 bytes before the next record and 500 before the end of the file, a result above 100
  // only says that the stream runs on. Where both limits are equal, the decoder's result already
  // answers for the file's end.
  if (stream_bytes > bytes_before_next && bytes_before_next < stream.bytes_in_file()) {
    // Past the end of the file, or nowhere: the stream needs bytes there.
    const std::optional<std::int64_t> end =
        running_on.stream_end(stream_offset, std::int64_t{record.header.width} * record.header.height);
    // One byte more than the file holds makes the test below report a stream without an end as
    // past the file's end.
    stream_bytes = end ? *end - stream_offset : stream.bytes_in_file() + 1;
  }
  if (stream_bytes > stream.bytes_in_file()) {
    record.end = RecordEnd::stream_past_file_end;
    record.length_bytes = file.size_bytes() - offset;
  } else {
    record.length_bytes += stream_bytes;
  }
  return record;
}

}  // namespace

PictureHeader read_record_header(const ArchiveFile& file, std::int32_t offset) {
  // Starts as zeros, so any byte the read leaves unwritten is zero in the header.
  std::array<std::uint8_t, picture_header_size_bytes> bytes{};
  file.read_at(offset, bytes);
  MemoryByteSource header(bytes);
  return read_picture_header(header);
}

std::vector<RecordSurvey> survey_records(const ArchiveFile& file, const ArchiveTable& table,
                                         ProgressLine& progress) {
  RunningOnStreams running_on(file, table.offsets);
  const std::span<const std::int32_t> offsets = running_on.offsets_in_file_order();
  RunCountMemo memo;
  std::vector<RecordSurvey> in_file_order;
  in_file_order.reserve(offsets.size());
  for (const std::int32_t offset : offsets) {
    in_file_order.push_back(survey_record(file, offset, memo, running_on));
    // The total counts distinct offsets, not table entries, so repeated entries do not keep it
    // from being reached.
    progress.show(std::ssize(in_file_order), std::ssize(offsets));
  }
  progress.finish();
  std::vector<RecordSurvey> records;
  records.reserve(table.offsets.size());
  // Table offsets 300, 100, 300 were surveyed as 100, 300, so they pick indexes 1, 0, 1, and both
  // entries for 300 get a copy of one survey. The search needs the offsets sorted and each table
  // offset among them.
  for (const std::int32_t offset : table.offsets) {
    records.push_back(in_file_order[static_cast<std::size_t>(
        std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin())]);
  }
  return records;
}

RecordState record_state(const RecordSurvey& record, std::int64_t file_bytes) {
  // Tested first because survey_record marks such a record header_past_file_end too.
  if (record.offset >= file_bytes) return RecordState::starts_past_file_end;
  if (record.end == RecordEnd::header_past_file_end) return RecordState::header_past_file_end;
  if (!record.is_drawn_picture()) return RecordState::not_a_picture;
  if (!record.has_pixels()) return RecordState::nothing_to_draw;
  // Comes before the size test, so a picture larger than the screen whose stream is also cut is
  // reported as a problem.
  if (record.end == RecordEnd::stream_past_file_end) return RecordState::stream_past_file_end;
  if (record.header.width > screen_width_px || record.header.height > screen_height_px)
    return RecordState::cut_to_screen;
  return RecordState::ok;
}

// A state added to the enum counts as a problem unless it is excepted here.
bool is_problem(RecordState state) { return state != RecordState::ok && state != RecordState::cut_to_screen; }

std::string_view record_state_code(RecordState state) {
  switch (state) {
    case RecordState::starts_past_file_end: return "starts_past_file_end";
    case RecordState::header_past_file_end: return "header_past_file_end";
    case RecordState::not_a_picture: return "not_a_picture";
    case RecordState::nothing_to_draw: return "nothing_to_draw";
    case RecordState::stream_past_file_end: return "stream_past_file_end";
    case RecordState::cut_to_screen: return "cut_to_screen";
    case RecordState::ok: return "ok";
  }
  return "";
}

std::string record_state_text(const RecordSurvey& record, RecordState state) {
  switch (state) {
    case RecordState::starts_past_file_end: return "the record starts at or past the end of the file";
    case RecordState::header_past_file_end: return "the record's header ends past the end of the file";
    case RecordState::not_a_picture: return "not a picture (kind " + std::to_string(record.header.kind) + ")";
    case RecordState::nothing_to_draw:
      return "nothing to draw (width " + std::to_string(record.header.width) + ", height " +
             std::to_string(record.header.height) + ")";
    case RecordState::stream_past_file_end: return "the pixel stream ends past the end of the file";
    case RecordState::cut_to_screen: return "cut to the screen";
    case RecordState::ok: return "ok";
  }
  return "";
}

}  // namespace egaview::egaarc
