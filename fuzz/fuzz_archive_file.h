// The file through which the archive fuzzers hand each input to the viewer's
// own file services: one file in a directory of the process's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace egaview::fuzzing {

class FuzzArchiveFile {
 public:
  // Creates the directory under the system's temporary directory.
  FuzzArchiveFile();
  // Removes the directory with the file.
  ~FuzzArchiveFile();
  FuzzArchiveFile(const FuzzArchiveFile&) = delete;
  FuzzArchiveFile& operator=(const FuzzArchiveFile&) = delete;

  // Replaces the file's contents with bytes. Aborts when it cannot, since
  // the input would then not be the one tested.
  void write(std::span<const std::uint8_t> bytes) const;

  // The file's name as the viewer takes it: an absolute path.
  const std::string& name() const { return name_; }

 private:
  std::filesystem::path directory_;
  std::string name_;
};

}  // namespace egaview::fuzzing
