// The records that a repaired archive holds, made from what the scan of a
// damaged one found.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/archive_writer.h"
#include "tools/egaarc/records/record_scan.h"

namespace egaview::egaarc {

enum class CutPictures { left_out, completed };

// One record per record found, in its order: a picture's bytes as the file
// holds them; another record's header alone, all the viewer reads of it; a
// cut picture, when it is kept, as the viewer draws it, the bytes after the
// end of the file read as zeros, in the shortest stream that draws it.
// Throws std::length_error, as archive_bytes does, before copying the record
// that the archive could not hold, so that memory stays within the archive's
// 16 MiB and one record.
std::vector<RecordBytes> repaired_records(std::span<const std::uint8_t> bytes, const RecordScan& scan,
                                          CutPictures cut);

// Whether a found record becomes a picture of the repaired archive.
bool is_repaired_picture(const FoundRecord& record, CutPictures cut);

}  // namespace egaview::egaarc
