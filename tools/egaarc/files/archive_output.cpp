/*
 * Builds the whole archive in memory before the output is opened, so records that do not fit fail
 * without touching out. A short write throws before commit is reached, so only an archive the
 * stream took in full is committed.
 */
#include "tools/egaarc/files/archive_output.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

void write_archive_file(const std::filesystem::path& out, std::span<const RecordBytes> records,
                        Replacement replacement) {
  std::vector<std::uint8_t> archive;
  try {
    archive = archive_bytes(records);
  } catch (const std::length_error& error) {
    throw file_problem(out, error.what());
  }
  OutputFile file(out, replacement);
  if (std::fwrite(archive.data(), 1, archive.size(), file.stream()) != archive.size())
    throw system_file_error(out, "cannot write", errno);
  file.commit(Durability::synced_to_disk);
}

}  // namespace egaview::egaarc
