/*
 * Writes go to a hidden temporary file in the target's own directory, which commit flushes, closes
 * and renames to the target. Until the rename succeeds the target is untouched, and the destructor
 * deletes the temporary file.
 */
#include "tools/egaarc/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tools/egaarc/command_failure.h"

namespace egaview::egaarc {

namespace {

// A new file gets the permissions that the umask leaves of rw-rw-rw-, as
// with an ordinary create; mkstemp alone would give rw-------.
mode_t permissions_for_new_files() {
  // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  const std::filesystem::path directory = target_.has_parent_path() ? target_.parent_path() : ".";
  std::string pattern = (directory / ("." + target_.filename().string() + ".XXXXXX")).string();
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) throw system_file_error(target_, "cannot create", errno);
  temporary_ = pattern;
  ::fchmod(descriptor, permissions_for_new_files());
  stream_ = ::fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    // The destructor does not run when a constructor throws, so the descriptor and the file are
    // cleaned up here.
    const int error_number = errno;
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    throw system_file_error(target_, "cannot create", error_number);
  }
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFile::commit(Replacement replacement, Durability durability) {
  // fflush must come first: fsync covers only what has left the stream's own buffer.
  const bool written = std::fflush(stream_) == 0 &&
                       (durability == Durability::left_to_system || ::fsync(::fileno(stream_)) == 0);
  int error_number = errno;
  const bool closed = std::fclose(stream_) == 0;
  // Cleared before any throw, so that the destructor does not close the stream a second time.
  stream_ = nullptr;
  if (written && !closed) error_number = errno;
  if (!written || !closed) throw system_file_error(target_, "cannot write", error_number);

  // With RENAME_NOREPLACE the existence check and the rename are a single step, so a target
  // created meanwhile is not overwritten.
  const unsigned flags = replacement == Replacement::refused ? RENAME_NOREPLACE : 0;
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
    error_number = errno;
    if (error_number == EEXIST) throw file_error(target_, "already exists");
    throw system_file_error(target_, "cannot write", error_number);
  }
  committed_ = true;
}

}  // namespace egaview::egaarc
