// An archive written to a temporary file for the length of a benchmark.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "archive/archive_writer.h"

namespace egaview {

class TempArchive {
 public:
  // Writes the archive of these records (archive_bytes) to a new file in the
  // system's temporary directory; the file is removed when the object goes.
  explicit TempArchive(std::span<const RecordBytes> records);
  ~TempArchive();
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;

  std::string name() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace egaview
