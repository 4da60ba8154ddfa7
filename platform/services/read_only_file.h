// A regular file opened for reading and read by offset: the one POSIX file
// reader of the viewer's file services and of egaarc. It reports failures as
// errno values, which each program turns into its own errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace egaview {

enum class OpenProblem {
  none,
  // open or fstat failed; errno_value says why.
  system_error,
  // The name is a directory, FIFO, socket or device. A FIFO or a device
  // without a driver never blocks the open and is refused like the others.
  not_regular_file,
};

struct OpenOutcome {
  OpenProblem problem = OpenProblem::none;
  int errno_value = 0;
};

// What a read gave: bytes_read is short of the request only at the end of the
// file or when errno_value is not 0.
struct ReadOutcome {
  std::size_t bytes_read = 0;
  int errno_value = 0;
};

class ReadOnlyFile {
 public:
  // A file not open.
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens path read-only; on any problem the file stays not open. Only a
  // regular file opens. The file is never made the controlling terminal and
  // is closed on exec.
  OpenOutcome open(const std::string& path);

  bool is_open() const { return descriptor_ >= 0; }

  // The file's size now; a file may grow or shrink while it is open.
  // errno_value is that of a failed fstat, and size_bytes then 0.
  struct Size {
    std::int64_t size_bytes = 0;
    int errno_value = 0;
  };
  Size current_size() const;

  // Fills bytes from offset on with what the file holds there, reading until
  // they are full or the file ends.
  ReadOutcome read_at(std::int64_t offset, std::span<std::uint8_t> bytes) const;

 private:
  int descriptor_ = -1;
};

}  // namespace egaview
