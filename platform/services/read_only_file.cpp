/*
 * Opens a path, keeps the descriptor only after fstat has shown a regular file, and then reads by
 * offset with pread, so reads share no file position. Size and read use the stored descriptor and
 * need a successful open first. Failures come back as errno values.
 */
#include "platform/services/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace egaview {

namespace {

bool names_special_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

OpenOutcome ReadOnlyFile::open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; reads of a regular file
  // are not affected by it.
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    // Saved at once, since the stat in names_special_file can overwrite errno.
    const int open_errno = errno;
    // A socket, or a device without a driver, refuses the open itself.
    if ((open_errno == ENXIO || open_errno == ENODEV) && names_special_file(path)) {
      return {OpenProblem::not_regular_file, 0};
    }
    return {OpenProblem::system_error, open_errno};
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    // Taken before close, which may set errno itself.
    const int fstat_errno = errno;
    close(descriptor);
    return {OpenProblem::system_error, fstat_errno};
  }
  // Judged on the descriptor, so the answer holds for the file actually opened even if the path is
  // replaced meanwhile.
  if (!S_ISREG(status.st_mode)) {
    close(descriptor);
    return {OpenProblem::not_regular_file, 0};
  }
  descriptor_ = descriptor;
  return {};
}

ReadOnlyFile::Size ReadOnlyFile::current_size() const {
  struct stat status;
  if (fstat(descriptor_, &status) != 0) return {0, errno};
  return {status.st_size, 0};
}

ReadOutcome ReadOnlyFile::read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const {
  ReadOutcome outcome;
  while (outcome.bytes_read < bytes.size()) {
    // After 300 of 1000 bytes, the next call asks for 700 at offset + 300.
    const ssize_t count =
        pread(descriptor_, bytes.data() + outcome.bytes_read, bytes.size() - outcome.bytes_read,
              offset + static_cast<off_t>(outcome.bytes_read));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      outcome.errno_value = errno;
      break;
    }
    if (count == 0) break;
    outcome.bytes_read += static_cast<std::size_t>(count);
  }
  return outcome;
}

}  // namespace egaview
