/*
 * Opens an archive for reading, holds its descriptor for the object's life and serves reads at
 * explicit offsets. The size is taken once, on opening, and bounds later reads; what lies past it
 * is handed out as zeros instead of as an error.
 */
#include "tools/egaarc/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tools/egaarc/command_failure.h"

namespace egaview::egaarc {

ArchiveFile::ArchiveFile(std::filesystem::path path) : path_(std::move(path)) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor_ < 0) throw system_file_error(path_, "cannot open", errno);
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    // close may overwrite errno, so the value left by fstat is saved first.
    const int error_number = errno;
    ::close(descriptor_);
    throw system_file_error(path_, "cannot open", error_number);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor_);
    throw file_error(path_, "not a regular file");
  }
  size_bytes_ = status.st_size;
}

ArchiveFile::~ArchiveFile() { ::close(descriptor_); }

void ArchiveFile::read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const {
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  std::size_t done = 0;
  // pread may return less than asked, so the loop resumes at done. With 10 bytes in the file, 4
  // bytes at offset 8 become two read and two zero.
  while (done < bytes.size() && offset + static_cast<std::int64_t>(done) < size_bytes_) {
    const ssize_t got =
        ::pread(descriptor_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw system_file_error(path_, "cannot read", errno);
    }
    if (got == 0) break;  // the file has become shorter: the rest reads as zero
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace egaview::egaarc
