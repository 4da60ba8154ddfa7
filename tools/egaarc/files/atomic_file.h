// A file that appears under its name complete or not at all. It is written
// as an unnamed file in the target's directory (O_TMPFILE) and linked into
// place once complete, so that nothing is left behind however the program
// ends, SIGKILL included. Where the file system has no unnamed files, it is
// written under a temporary name beside the target and renamed into place;
// that name is removed when the program ends on SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace egaview::egaarc {

enum class Replacement { allowed, refused };

// Whether commit waits until the data is on the disk, which costs time per
// file but lets a replaced file survive a crash.
enum class Durability { synced_to_disk, left_to_system };

class AtomicFile {
 public:
  // Creates the unnamed (or temporary) file in target's directory. Throws
  // CommandFailure (exit code 2) naming target when that fails.
  explicit AtomicFile(std::filesystem::path target);
  // Discards the file unless commit has succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::filesystem::path& target() const { return target_; }

  // Closes the file and puts it in place under the target's name. With
  // Replacement::refused an existing target is left alone and the call
  // throws. Any failure throws CommandFailure naming the target.
  void commit(Replacement replacement, Durability durability);

  // A name the program removes when a signal ends it; defined in the source.
  class SignalRemovedName;

 private:
  void commit_unnamed(Replacement replacement);
  void commit_named(Replacement replacement);

  std::filesystem::path target_;
  std::filesystem::path directory_;
  std::FILE* stream_ = nullptr;
  // Only while written under a temporary name.
  std::unique_ptr<SignalRemovedName> temporary_;
  bool committed_ = false;
};

}  // namespace egaview::egaarc
