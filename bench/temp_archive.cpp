/*
 * Reserves a uniquely named file, fills it through its path and deletes it by that path on
 * destruction.
 */
#include "bench/temp_archive.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace egaview {

TempArchive::TempArchive(std::span<const RecordBytes> records) {
  std::string pattern = (std::filesystem::temp_directory_path() / "egaview-bench-XXXXXX").string();
  // mkstemp overwrites the X's in place, so pattern holds the real name only after this call.
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) throw std::runtime_error("cannot create a temporary archive file");
  close(descriptor);
  path_ = pattern;
  const std::vector<std::uint8_t> bytes = archive_bytes(records);
  // The unnamed stream closes as this statement ends, flushing the bytes before a benchmark opens
  // the file.
  std::ofstream(path_, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempArchive::~TempArchive() { std::filesystem::remove(path_); }

}  // namespace egaview
