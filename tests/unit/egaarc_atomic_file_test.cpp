// Files written under a temporary name and renamed into place: nothing under
// the target's name until the file is complete.
#include "tools/egaarc/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/egaarc/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::TempDir;

TEST(AtomicFile, TargetAppearsOnlyOnCommit) {
  TempDir dir;
  const auto target = dir.path() / "out.arc";
  {
    AtomicFile file(target);
    std::fputs("abc", file.stream());
    std::fflush(file.stream());
    ASSERT_EQ(dir.listing().size(), 1U);
    EXPECT_NE(dir.listing()[0], "out.arc");
    file.commit(Replacement::refused, Durability::synced_to_disk);
  }
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"out.arc"});
  EXPECT_EQ(read_file(target), (Bytes{'a', 'b', 'c'}));
}

TEST(AtomicFile, AbandonedFileLeavesNothing) {
  TempDir dir;
  {
    AtomicFile file(dir.path() / "out.arc");
    std::fputs("abc", file.stream());
  }
  EXPECT_EQ(dir.listing(), std::vector<std::string>{});
}

TEST(AtomicFile, TargetThatAppearsMeanwhileIsKeptWhenReplacementIsRefused) {
  TempDir dir;
  const auto target = dir.path() / "out.arc";
  AtomicFile file(target);
  std::fputs("new", file.stream());
  dir.write_file("out.arc", {'o', 'l', 'd'});
  try {
    file.commit(Replacement::refused, Durability::left_to_system);
    ADD_FAILURE() << "replaced";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.what(), target.string() + ": already exists");
  }
  EXPECT_EQ(read_file(target), (Bytes{'o', 'l', 'd'}));

  AtomicFile replacing(target);
  std::fputs("new", replacing.stream());
  replacing.commit(Replacement::allowed, Durability::left_to_system);
  EXPECT_EQ(read_file(target), (Bytes{'n', 'e', 'w'}));
}

}  // namespace
}  // namespace egaview::egaarc
