#include "tools/egaarc/files/archive_output.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

void refuse_existing_output(const std::filesystem::path& out, Replacement replacement) {
  std::error_code unknown;
  if (replacement == Replacement::refused &&
      std::filesystem::exists(std::filesystem::symlink_status(out, unknown)))
    throw file_error(out, "already exists (--force replaces it)");
}

void write_archive_file(const std::filesystem::path& out, std::span<const RecordBytes> records,
                        Replacement replacement) {
  std::vector<std::uint8_t> archive;
  try {
    archive = archive_bytes(records);
  } catch (const std::length_error& error) {
    throw file_problem(out, error.what());
  }
  AtomicFile file(out);
  if (std::fwrite(archive.data(), 1, archive.size(), file.stream()) != archive.size())
    throw system_file_error(out, "cannot write", errno);
  file.commit(replacement, Durability::synced_to_disk);
}

}  // namespace egaview::egaarc
