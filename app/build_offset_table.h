// Reads the archive's table of picture offsets into an OffsetTable.
#pragma once

#include <string_view>

#include "app/offset_table.h"
#include "platform/services/platform.h"

namespace egaview {

// Opens the archive file by file_name, reads its end offset and then its
// table of 24-bit entries up to the closing entry (the first equal to the end
// offset), gives table the bounds 0..pictures - 1 and stores one entry per
// picture; then closes the file. No pictures, an end offset of 0, more than
// 16,384 pictures, or a table that never closes: run-time error 9.
void build_offset_table(Platform& platform, std::string_view file_name, OffsetTable& table);

}  // namespace egaview
