#include "tools/egaarc/record_survey.h"

#include <algorithm>
#include <array>
#include <optional>

#include "archive/fast_pixel_decoder.h"
#include "archive/memory_byte_source.h"
#include "archive/screen_geometry.h"
#include "archive/stream_end_finder.h"
#include "tools/egaarc/archive_block_source.h"

namespace egaview::egaarc {

namespace {

// Decoding only to find the stream's end draws nowhere.
struct NoPixels {
  void codes(std::int64_t, const std::uint8_t*, int) const {}
  void run(std::int64_t, std::int64_t, std::uint8_t) const {}
};

// A stream of pixel_count pixels takes at most two nibbles a pixel (two
// codes and a one-chunk run count draw two pixels at least), and a byte
// that holds a last low nibble unused.
std::int64_t longest_stream_bytes(std::int64_t pixel_count) { return pixel_count + 1; }

// Where the streams end that run on past the start of the record after
// them: records that share their bytes, so that decoding each stream on its
// own would read the same bytes again for every record. The stream end
// finder reads each part of them once; it needs them in memory, so the file
// is read, as far as the stream of any of the records at offsets can reach,
// when the first such stream is met.
class RunningOnStreams {
 public:
  RunningOnStreams(const ArchiveFile& file, std::span<const std::int32_t> offsets)
      : file_(file), offsets_(offsets) {}

  // The first byte after the stream at stream_offset, or nullopt when it
  // needs bytes past the end of the file.
  std::optional<std::int64_t> stream_end(std::int64_t stream_offset, std::int64_t pixel_count) {
    if (!finder_) {
      std::int64_t reach = 0;
      for (const std::int32_t offset : offsets_) {
        const PictureHeader header = read_record_header(file_, offset);
        if (header.width > 0 && header.height > 0) {
          reach = std::max(reach, std::int64_t{offset} + picture_header_size_bytes +
                                      longest_stream_bytes(std::int64_t{header.width} * header.height));
        }
      }
      bytes_.resize(static_cast<std::size_t>(std::min(file_.size_bytes(), reach)));
      file_.read_at(0, bytes_);
      finder_.emplace(bytes_);
    }
    return finder_->stream_end(stream_offset, pixel_count);
  }

 private:
  const ArchiveFile& file_;
  std::span<const std::int32_t> offsets_;
  std::vector<std::uint8_t> bytes_;
  std::optional<StreamEndFinder> finder_;
};

// The record at offset; its stream is decoded on its own up to next_offset,
// where the record after it starts, and found by running_on when it goes
// on past that.
RecordSurvey survey_record(const ArchiveFile& file, std::int32_t offset, std::int64_t next_offset,
                           RunCountMemo& memo, RunningOnStreams& running_on) {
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
  const std::int64_t bytes_before_next =
      std::clamp<std::int64_t>(next_offset - stream_offset, 0, stream.bytes_in_file());
  // Decoding may stop once past the record after, as if the file ended there.
  const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, bytes_before_next, &memo, stream_offset};
  std::int64_t stream_bytes =
      fast_decode_linear(record.header, stream, NoPixels{}, DecodeExtent::whole_picture, options);
  if (stream_bytes > bytes_before_next && bytes_before_next < stream.bytes_in_file()) {
    const std::optional<std::int64_t> end =
        running_on.stream_end(stream_offset, std::int64_t{record.header.width} * record.header.height);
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
  std::array<std::uint8_t, picture_header_size_bytes> bytes{};
  file.read_at(offset, bytes);
  MemoryByteSource header(bytes);
  return read_picture_header(header);
}

std::vector<RecordSurvey> survey_records(const ArchiveFile& file, const ArchiveTable& table,
                                         ProgressLine& progress) {
  std::vector<std::int32_t> offsets = table.offsets;
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  RunningOnStreams running_on(file, offsets);
  RunCountMemo memo;
  std::vector<RecordSurvey> in_file_order;
  in_file_order.reserve(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::int64_t next_offset = i + 1 < offsets.size() ? offsets[i + 1] : file.size_bytes();
    in_file_order.push_back(survey_record(file, offsets[i], next_offset, memo, running_on));
    progress.show(static_cast<std::int64_t>(i + 1), std::ssize(offsets));
  }
  progress.finish();
  std::vector<RecordSurvey> records;
  records.reserve(table.offsets.size());
  for (const std::int32_t offset : table.offsets) {
    records.push_back(in_file_order[static_cast<std::size_t>(
        std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin())]);
  }
  return records;
}

RecordState record_state(const RecordSurvey& record) {
  // This test must come first: has_pixels() is also false for other kinds, which would otherwise
  // be reported as having nothing to draw.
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
