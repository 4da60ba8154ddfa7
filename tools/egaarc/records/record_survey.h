// What decoding finds out about each picture record: its header, how many
// bytes it takes, and whether it stays within the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/picture_header.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/reports/progress_line.h"

namespace egaview::egaarc {

enum class RecordEnd {
  in_file,
  header_past_file_end,  // the header is cut, or the record starts at or past the end
  stream_past_file_end,  // the pixel stream needs bytes past the end of the file
};

struct RecordSurvey {
  std::int32_t offset = 0;
  PictureHeader header;
  // The bytes the record takes: its header and, for a picture with pixels,
  // its pixel stream, as far as they lie within the file.
  std::int64_t length_bytes = 0;
  RecordEnd end = RecordEnd::in_file;

  bool is_drawn_picture() const { return header.kind == drawn_picture_kind; }
  bool has_pixels() const { return is_drawn_picture() && header.width > 0 && header.height > 0; }
};

// The four words at offset; bytes past the end of the file read as zero.
PictureHeader read_record_header(const ArchiveFile& file, std::int32_t offset);

// The record of every picture of a readable table, in table order, each
// picture's stream decoded at the picture's whole size to find its end.
// Decoding stops soon after the end of the file. The records are read in
// file order, entries of the same offset once: a stream decodes on its own
// up to the start of the record after it, and one that runs on past it
// shares its bytes with the records it runs over, so its end is found by
// following the parse that those bytes give once for all such streams. The
// time is in proportion to the file's length and the number of records, not
// to their product.
std::vector<RecordSurvey> survey_records(const ArchiveFile& file, const ArchiveTable& table,
                                         ProgressLine& progress);

enum class RecordState {
  starts_past_file_end,
  header_past_file_end,
  not_a_picture,
  nothing_to_draw,
  stream_past_file_end,
  cut_to_screen,
  ok,
};

// The one state that describes the record best, the problem that explains
// the others first: a record past the end of the file has no header to speak
// of. file_bytes: the length of the file.
RecordState record_state(const RecordSurvey& record, std::int64_t file_bytes);

// Whether the viewer trips over a record in this state.
bool is_problem(RecordState state);

// The state as a fixed code for scripts: "starts_past_file_end", ...
std::string_view record_state_code(RecordState state);

// The state in words, the same wherever egaarc reports it: "ok", "starts at
// or past the end of the file", "not a picture (kind N)", "nothing to draw
// (width W, height H)", ...
std::string record_state_text(const RecordSurvey& record, RecordState state);

}  // namespace egaview::egaarc
