// Shared helpers of the unit tests: temporary directories and fixture files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace egaview::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file of that name inside the directory; returns its path.
  std::filesystem::path write_file(const std::string& name, const Bytes& bytes) const;
  // The names of everything in the directory, sorted.
  std::vector<std::string> listing() const;

 private:
  std::filesystem::path path_;
};

// The bytes of a file.
Bytes read_file(const std::filesystem::path& path);

// A picture record: the four little-endian words kind, width, height and a
// fourth word 0, followed by the pixel stream as given (archive_writer.h).
Bytes picture_record(int kind, int width, int height, const Bytes& stream);

// A whole archive holding the records one after another: the header, one
// table entry per record and the closing entry, then the records
// (archive_writer.h).
Bytes archive_of(const std::vector<Bytes>& records);

// The seven-byte header holding end_offset, then the table entries as given.
Bytes table_file(std::int32_t end_offset, const std::vector<std::int32_t>& entries);

// The format's worked example: the pixel stream of an 8 x 2 picture, and the
// 29-byte archive holding it as its one picture at offset 13.
extern const Bytes worked_example_stream;
extern const Bytes worked_example_archive;

// The length in bytes of the stream a straightforward encoder writes for
// these colour codes: a single pixel is its code, a run of n >= 2 pixels is
// its code twice and the count n - 2 in chunks of 255 and one below.
std::size_t straightforward_stream_bytes(const Bytes& codes);

// Runs the current directory change for the lifetime of the object.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& directory);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace egaview::testing
