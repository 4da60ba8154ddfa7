// A file written into the very file of its name, for a caller that made the
// file and reads what is written through the descriptor it holds (a
// thumbnailer service), which a file put in place by a rename would never
// reach. The file is emptied first, and emptied again (or removed, when
// this made it) unless the writing is committed.
#pragma once

#include <cstdio>
#include <filesystem>

namespace egaview::egaarc {

class InPlaceFile {
 public:
  // Opens target for writing and empties it, or creates it when there is no
  // such file. Throws CommandFailure (exit code 2) naming target when that
  // fails or target is not a regular file (a symbolic link is not followed).
  explicit InPlaceFile(std::filesystem::path target);
  // Empties the file, or removes the one this made, unless commit has
  // succeeded.
  ~InPlaceFile();
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::filesystem::path& target() const { return target_; }

  // Writes out what the stream holds and closes the file. Throws
  // CommandFailure naming the target when that fails.
  void commit();

 private:
  std::filesystem::path target_;
  std::FILE* stream_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace egaview::egaarc
