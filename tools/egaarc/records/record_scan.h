// Which records an archive still holds, however its table and its bytes are
// damaged: the records its offset table names where the table holds, and
// the pictures a scan of its bytes finds where it does not.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/picture_header.h"
#include "archive/screen_geometry.h"

namespace egaview::egaarc {

// How a record was found: named by the table, or by which rule of the scan.
enum class FoundBy {
  table,
  // It starts where the offset table ends.
  after_table,
  // It starts where the record before it ends.
  after_record,
  // Its stream ends where the file ends.
  before_file_end,
  // Its stream ends where another record found begins.
  before_record,
  // Its stream ends where another picture's header begins.
  before_header,
  // Nothing sure follows its stream, which ends in bytes that no record
  // explains; it is no larger than the screen.
  screen_sized,
};

enum class FoundKind {
  // Kind 3 with a width and a height of 1 or more, its stream ending inside the file.
  picture,
  // Kind 3 whose stream needs bytes past the end of the file.
  cut_picture,
  // Any other record the table names: another kind, or a kind-3 header with
  // nothing to draw. The viewer reads only its header.
  other_record,
};

struct FoundRecord {
  std::int64_t offset = 0;
  // The bytes the record takes in the file: a picture's header and stream;
  // a cut picture's bytes up to the next record or the end of the file, its
  // header at least; another record's header.
  std::int64_t length_bytes = 0;
  PictureHeader header;
  FoundBy found_by = FoundBy::table;
  FoundKind kind = FoundKind::picture;
};

struct ByteRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

struct RecordScan {
  // In file order, each record once.
  std::vector<FoundRecord> records;
  // Bytes that are neither the archive's header and offset table nor part
  // of a record found, in file order.
  std::vector<ByteRange> unexplained;
  // The table closes and names, in file order and each once, pictures whose
  // streams end inside the file and follow one another without overlap, and
  // no byte is left unexplained: an archive written as the records found
  // would hold the same pictures in the same order.
  bool archive_sound = false;
};

// The largest picture the scan takes when nothing sure follows its stream:
// the screen's size, which every picture of an archive made for the viewer
// keeps to. A picture of any size is taken when the table names it, when it
// starts where a record found ends, or when its stream ends where the file,
// a record found or another picture's header begins.
inline constexpr int largest_unconfirmed_width_px = screen_width_px;
inline constexpr int largest_unconfirmed_height_px = screen_height_px;

// Finds the records of an archive's bytes. The table's entries are used
// where they name a record inside the file. Pictures that the table does not
// name are looked for from where the table ends: a record is expected where
// the one before it ends; where none starts, the next picture is searched
// for byte by byte, and taken when its stream ends at the end of the file,
// at the next record the table names, or where another picture's header
// starts. Then, from each record found, the picture whose stream ends
// exactly at its start is looked for, and last, in the bytes that no record
// explains yet, pictures no larger than the screen whose streams end there.
// Takes time in proportion to the bytes' length, not to its square:
// decoding a stream from every byte position would.
RecordScan scan_records(std::span<const std::uint8_t> bytes);

}  // namespace egaview::egaarc
