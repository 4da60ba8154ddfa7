// Reading an archive file from an offset on: through a buffer, zeros past
// its end.
#include "tools/egaarc/files/file_byte_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::TempDir;

// Pulls count bytes one by one from a fresh source starting at offset, so that each test can
// compare a whole run with the file's bytes and the zeros after them.
Bytes read_bytes(const ArchiveFile& file, std::int64_t offset, int count) {
  FileByteSource source(file, offset);
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(source.next_byte());
  return bytes;
}

TEST(FileByteSource, ReadsTheFileThenZeros) {
  TempDir dir;
  const ArchiveFile file(dir.write_file("a.arc", {1, 2, 3, 4}));
  EXPECT_EQ(read_bytes(file, 2, 5), (Bytes{3, 4, 0, 0, 0}));
}

TEST(FileByteSource, ReadsAcrossItsBufferAndFromAnOffsetPastTheEnd) {
  TempDir dir;
  Bytes bytes(40000);
  // Neighbours differ by 7 modulo 256, so a byte skipped or repeated where the buffer is refilled
  // shows up.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const ArchiveFile file(dir.write_file("a.arc", bytes));
  EXPECT_EQ(read_bytes(file, 5, 39995), Bytes(bytes.begin() + 5, bytes.end()));
  // Offset 50000 is past all 40000 bytes, so even the first byte is zero.
  EXPECT_EQ(read_bytes(file, 50000, 2), Bytes(2, 0));
}

}  // namespace
}  // namespace egaview::egaarc
