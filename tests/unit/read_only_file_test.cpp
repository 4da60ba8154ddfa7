// The POSIX file reader that the viewer's file services and egaarc share:
// which names open, and what reads by offset give.
#include "platform/services/read_only_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::Bytes;
using testing::TempDir;

// The buffer's size sets how many bytes are asked for. From offset 3 of 5 only two are left, so
// the count is 2 and the third byte keeps its 0xEE. An offset past the end is no error: 0 bytes
// and errno_value 0.
TEST(ReadOnlyFile, ReadsByOffsetAndComesUpShortOnlyAtTheEnd) {
  const TempDir dir;
  const std::string path = dir.write_file("A.ARC", {1, 2, 3, 4, 5}).string();
  ReadOnlyFile file;
  const OpenOutcome outcome = file.open(path);
  ASSERT_EQ(outcome.problem, OpenProblem::none);
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.current_size().size_bytes, 5);

  Bytes bytes(3, 0xEE);
  EXPECT_EQ(file.read_at(1, bytes).bytes_read, 3u);
  EXPECT_EQ(bytes, (Bytes{2, 3, 4}));
  bytes.assign(3, 0xEE);
  EXPECT_EQ(file.read_at(3, bytes).bytes_read, 2u);
  EXPECT_EQ(bytes, (Bytes{4, 5, 0xEE}));  // what lies past the end is the caller's
  EXPECT_EQ(file.read_at(9, bytes).bytes_read, 0u);
  EXPECT_EQ(file.read_at(9, bytes).errno_value, 0);
}

// A name that exists but is of the wrong kind gives not_regular_file with errno_value 0; a system
// error carries its errno. In both cases the file stays closed.
TEST(ReadOnlyFile, OnlyARegularFileOpens) {
  const TempDir dir;
  // The short relative names depend on this directory. It also keeps the socket's name within
  // sun_path, a small fixed array that the full path of a temporary directory could overrun.
  const testing::ScopedCurrentDirectory in_dir(dir.path());
  ASSERT_EQ(mkdir("folder", 0700), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  // Binding is what creates the entry "socket" in the directory, so it must come before the cases
  // are tried.
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* name;
    OpenProblem problem;
    int errno_value;
  };
  const Case cases[] = {
      {"folder", OpenProblem::not_regular_file, 0},
      {"pipe", OpenProblem::not_regular_file, 0},  // and the open does not block
      {"socket", OpenProblem::not_regular_file, 0},
      {"/dev/null", OpenProblem::not_regular_file, 0},
      {"missing", OpenProblem::system_error, ENOENT},
      {"missing/name", OpenProblem::system_error, ENOENT},
  };
  for (const Case& c : cases) {
    ReadOnlyFile file;
    const OpenOutcome outcome = file.open(c.name);
    EXPECT_EQ(outcome.problem, c.problem) << c.name;
    EXPECT_EQ(outcome.errno_value, c.errno_value) << c.name;
    EXPECT_FALSE(file.is_open()) << c.name;
  }
  close(listening);
}

}  // namespace
}  // namespace egaview
