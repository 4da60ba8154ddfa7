// A file written under a temporary name in its directory and renamed into
// place once complete, so that no half-written file is ever seen under its
// name.
#pragma once

#include <cstdio>
#include <filesystem>

namespace egaview::egaarc {

enum class Replacement { allowed, refused };

// Whether commit waits until the data is on the disk, which costs time per
// file but lets a replaced file survive a crash.
enum class Durability { synced_to_disk, left_to_system };

class AtomicFile {
 public:
  // Creates the temporary file beside target. Throws CommandFailure (exit
  // code 2) naming target when that fails.
  explicit AtomicFile(std::filesystem::path target);
  // Removes the temporary file unless commit has succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::filesystem::path& target() const { return target_; }

  // Closes the file and renames it to the target. With Replacement::refused
  // an existing target is left alone and the call throws. Any failure throws
  // CommandFailure naming the target.
  void commit(Replacement replacement, Durability durability);

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace egaview::egaarc
