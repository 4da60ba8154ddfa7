#include "tools/egaarc/files/in_place_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

// A new file gets the permissions that the umask leaves of rw-rw-rw-.
constexpr mode_t new_file_permissions = 0666;

// O_NONBLOCK, so that a FIFO of the name fails at once instead of waiting
// for a reader; it is taken off again for the writing.
constexpr int open_flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

}  // namespace

InPlaceFile::InPlaceFile(std::filesystem::path target) : target_(std::move(target)) {
  int descriptor = ::open(target_.c_str(), open_flags | O_CREAT | O_EXCL, new_file_permissions);
  created_ = descriptor >= 0;
  if (descriptor < 0 && errno == EEXIST) descriptor = ::open(target_.c_str(), open_flags);
  if (descriptor < 0) {
    if (errno == ELOOP) throw file_error(target_, "is a symbolic link, not a regular file");
    throw system_file_error(target_, "cannot write", errno);
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    throw file_error(target_, "is not a regular file");
  }
  const int status_flags = ::fcntl(descriptor, F_GETFL);
  if (status_flags < 0 || ::fcntl(descriptor, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
      ::ftruncate(descriptor, 0) != 0 || (stream_ = ::fdopen(descriptor, "wb")) == nullptr) {
    const int error_number = errno;
    ::close(descriptor);
    if (created_) ::unlink(target_.c_str());
    throw system_file_error(target_, "cannot write", error_number);
  }
}

InPlaceFile::~InPlaceFile() {
  if (committed_) return;
  if (stream_ != nullptr) {
    if (!created_) {
      [[maybe_unused]] const int emptied = ::ftruncate(::fileno(stream_), 0);
    }
    std::fclose(stream_);
  }
  if (created_) ::unlink(target_.c_str());
}

void InPlaceFile::commit() {
  if (std::fflush(stream_) != 0) throw system_file_error(target_, "cannot write", errno);
  const bool closed = std::fclose(stream_) == 0;
  const int close_error = errno;
  stream_ = nullptr;
  if (!closed) {
    // The descriptor is gone; the file the caller gave is emptied by name.
    if (!created_) {
      [[maybe_unused]] const int emptied = ::truncate(target_.c_str(), 0);
    }
    throw system_file_error(target_, "cannot write", close_error);
  }
  committed_ = true;
}

}  // namespace egaview::egaarc
