// The start-up check that the archive file is there and not empty.
#pragma once

#include <string_view>

#include "platform/services/platform.h"

namespace egaview {

// Returns when file_exists(name); otherwise prints the missing-file report,
// waits for a key and ends the program with ExitStatus::missing_file.
void check_archive_file(Platform& platform, std::string_view name);

// True when a file of that name is there and its length is not 0. Nothing
// is created or removed: a name that names no file opens as an empty one.
bool file_exists(Platform& platform, std::string_view name);

}  // namespace egaview
