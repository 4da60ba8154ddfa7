// Files written where they are: the writing reaches the file of the name
// itself, and one abandoned leaves no part of it behind.
#include "tools/egaarc/files/in_place_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::TempDir;

TEST(InPlaceFile, WritesIntoTheSameFile) {
  TempDir dir;
  const auto target = dir.write_file("out.png", Bytes{'o', 'l', 'd', ' ', 'l', 'o', 'n', 'g'});
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  {
    InPlaceFile file(target);
    // Emptied at once, so that a reader never sees old bytes after new ones.
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    std::fputs("abc", file.stream());
    file.commit();
  }
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(target), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"out.png"});
}

TEST(InPlaceFile, AbandonedWritingLeavesNoPartOfIt) {
  TempDir dir;
  const auto given = dir.write_file("given.png", Bytes{'o', 'l', 'd'});
  const auto made = dir.path() / "made.png";
  for (const auto& target : {given, made}) {
    InPlaceFile file(target);
    std::fputs("half", file.stream());
    std::fflush(file.stream());
  }
  EXPECT_EQ(read_file(given), Bytes{});
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"given.png"});
}

TEST(InPlaceFile, AMadeFileHasThePermissionsOfAnOrdinaryNewFile) {
  TempDir dir;
  const mode_t previous = ::umask(027);
  {
    InPlaceFile file(dir.path() / "out.png");
    file.commit();
  }
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat((dir.path() / "out.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace egaview::egaarc
