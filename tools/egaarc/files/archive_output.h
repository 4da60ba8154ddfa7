// Writing a new archive file, as pack and repair do: never over an existing
// file unless asked, and never seen half-written.
#pragma once

#include <filesystem>
#include <span>

#include "archive/archive_writer.h"
#include "tools/egaarc/files/output_file.h"

namespace egaview::egaarc {

// Writes the records as a whole archive to out (any output OutputFile
// takes), complete or not at all. Throws CommandFailure: exit code 1 when
// the records do not fit one archive, 2 when out cannot be written or exists
// and may not be replaced.
void write_archive_file(const std::filesystem::path& out, std::span<const RecordBytes> records,
                        Replacement replacement);

}  // namespace egaview::egaarc
