// The window's title, which says where the user is in the archive.
#pragma once

#include <string>
#include <string_view>

#include "archive/picture_header.h"

namespace egaview {

// "egaview - NAME - 3/12 - 320×200": the archive's name as typed, the
// picture's place (from 1) among count pictures, and its record's width and
// height; "kind 5" in their place for a record of a kind that is no picture.
std::string picture_title(std::string_view file_name, int place, int count, const PictureHeader& header);

}  // namespace egaview
