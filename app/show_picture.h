// Shows one picture of the archive on the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/picture_header.h"
#include "platform/services/platform.h"

namespace egaview {

// Opens the archive file by file_name and reads the picture record at offset
// (counted from 0; an offset-table entry, 0 to 16,777,215). A kind-3 picture
// is drawn on the cleared graphics screen; any other kind is reported on rows
// 2 and 3 as "check failed:" with the kind, then the index. Closes the file.
// Returns the record's header.
PictureHeader show_picture(Platform& platform, std::string_view file_name, std::int16_t index,
                           std::int32_t offset);

}  // namespace egaview
