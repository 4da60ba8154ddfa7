#include "tools/egaarc/files/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

const std::filesystem::path standard_input_name = "-";

constexpr std::size_t read_block_bytes = 65536;

// The stream of that name opened for reading; a FIFO's open waits for its
// writer, as the shell's does.
int opened_stream(const std::filesystem::path& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw system_file_error(path, "cannot open", errno);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    throw file_error(path, "not a regular file");
  }
  return descriptor;
}

// Whether path names a file that is neither regular nor a directory. Such a
// file is opened once, waiting for a FIFO's writer: an open that did not
// wait, closed again, would let the writer find no reader.
bool names_stream(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

ArchiveFile::ArchiveFile(std::filesystem::path path) : path_(std::move(path)) {
  if (path_ == standard_input_name) {
    read_stream(STDIN_FILENO);
    return;
  }
  if (names_stream(path_)) {
    const int descriptor = opened_stream(path_);
    try {
      read_stream(descriptor);
    } catch (...) {
      ::close(descriptor);
      throw;
    }
    ::close(descriptor);
    return;
  }
  const OpenOutcome outcome = file_.open(path_);
  switch (outcome.problem) {
    case OpenProblem::none: break;
    case OpenProblem::system_error: throw system_file_error(path_, "cannot open", outcome.errno_value);
    case OpenProblem::not_regular_file: throw file_error(path_, "not a regular file");
  }
  const ReadOnlyFile::Size size = file_.current_size();
  if (size.errno_value != 0) throw system_file_error(path_, "cannot open", size.errno_value);
  size_bytes_ = size.size_bytes;
}

void ArchiveFile::read_stream(int descriptor) {
  // One byte past the limit tells a stream that is too long.
  while (std::ssize(streamed_) <= largest_streamed_input_bytes) {
    const std::size_t filled = streamed_.size();
    streamed_.resize(filled + read_block_bytes);
    const ssize_t count = ::read(descriptor, streamed_.data() + filled, read_block_bytes);
    if (count < 0 && errno == EINTR) {
      streamed_.resize(filled);
      continue;
    }
    if (count < 0) throw system_file_error(path_, "cannot read", errno);
    streamed_.resize(filled + static_cast<std::size_t>(count));
    if (count == 0) break;
  }
  if (std::ssize(streamed_) > largest_streamed_input_bytes) {
    throw file_error(path_, "more than " + std::to_string(largest_streamed_input_bytes >> 20) +
                                " MiB from a stream, more than an archive holds");
  }
  streamed_.shrink_to_fit();
  size_bytes_ = std::ssize(streamed_);
}

void ArchiveFile::read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const {
  // Only the bytes the file held when it was opened are read; a file that
  // has become shorter reads as zero past its end.
  const std::int64_t in_file = std::clamp<std::int64_t>(size_bytes_ - offset, 0, std::ssize(bytes));
  const std::span<std::uint8_t> wanted = bytes.first(static_cast<std::size_t>(in_file));
  std::size_t bytes_read = wanted.size();
  if (file_.is_open()) {
    const ReadOutcome outcome = file_.read_at(offset, wanted);
    if (outcome.errno_value != 0) throw system_file_error(path_, "cannot read", outcome.errno_value);
    bytes_read = outcome.bytes_read;
  } else if (!wanted.empty()) {
    std::copy_n(streamed_.begin() + offset, wanted.size(), wanted.begin());
  }
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes_read), bytes.end(), std::uint8_t{0});
}

}  // namespace egaview::egaarc
