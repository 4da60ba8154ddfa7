// Writes picture records and whole archives.
// The format as a whole, with a worked example: docs/format.md.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/picture.h"
#include "archive/picture_header.h"

namespace egaview {

using RecordBytes = std::vector<std::uint8_t>;

// A record of any kind: the header's four words, then body as it is.
RecordBytes picture_record(const PictureHeader& header, std::span<const std::uint8_t> body);

// The kind-3 record of picture: its header (the fourth word 0), then its
// shortest pixel stream.
RecordBytes drawn_picture_record(const Picture& picture);

// A whole archive: the seven-byte header holding the end offset, one table
// entry per record and the closing entry, then the records in order; the
// end offset is the archive's length. Throws std::invalid_argument for an
// empty record (its entry could close the table) and std::length_error for
// more than 16,384 records or an archive of 16 MiB or more, whose offsets
// would not fit the 24-bit entries.
std::vector<std::uint8_t> archive_bytes(std::span<const RecordBytes> records);

// The length of an archive of record_count records of record_bytes bytes in
// all, known before any record is made; throws std::length_error as
// archive_bytes does when they do not fit one archive.
std::int64_t archive_length_bytes(std::int64_t record_count, std::int64_t record_bytes);

}  // namespace egaview
