/*
 * Keeps one file in a fresh directory for the object's lifetime; setup and write failures abort,
 * cleanup failures are ignored.
 */
#include "fuzz/fuzz_archive_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace egaview::fuzzing {

FuzzArchiveFile::FuzzArchiveFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "egaview-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern names the real directory only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("egaview fuzzer: mkdtemp");
    std::abort();
  }
  directory_ = pattern;
  name_ = (directory_ / "FUZZ.ARC").string();
}

FuzzArchiveFile::~FuzzArchiveFile() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void FuzzArchiveFile::write(std::span<const std::uint8_t> bytes) const {
  std::ofstream out(name_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so the check comes after it to catch a late write error.
  out.close();
  if (!out) {
    std::fprintf(stderr, "egaview fuzzer: cannot write %s\n", name_.c_str());
    std::abort();
  }
}

}  // namespace egaview::fuzzing
