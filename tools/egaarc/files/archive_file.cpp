#include "tools/egaarc/files/archive_file.h"

#include <algorithm>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

ArchiveFile::ArchiveFile(std::filesystem::path path) : path_(std::move(path)) {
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

void ArchiveFile::read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const {
  // Only the bytes the file held when it was opened are read; a file that
  // has become shorter reads as zero past its end.
  const std::int64_t in_file = std::clamp<std::int64_t>(size_bytes_ - offset, 0, std::ssize(bytes));
  const ReadOutcome outcome = file_.read_at(offset, bytes.first(static_cast<std::size_t>(in_file)));
  if (outcome.errno_value != 0) throw system_file_error(path_, "cannot read", outcome.errno_value);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(outcome.bytes_read), bytes.end(), std::uint8_t{0});
}

}  // namespace egaview::egaarc
