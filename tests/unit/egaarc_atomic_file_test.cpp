// Files written unnamed and linked into place: nothing in the directory
// until the file is complete. (Where a file system has no unnamed files,
// the temporary name and its removal on signals are tested end to end.)
#include "tools/egaarc/files/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::TempDir;

// Drives an AtomicFile through its stdio stream and then either commits it or lets it go out of
// scope, judging the outcome from outside by listing the directory and reading the target back.
// Each test has a TempDir of its own, so a listing shows only what that test put there. Failures
// come as CommandFailure, thrown by the constructor or by commit, with the target's path at the
// start of the message.
TEST(AtomicFile, TargetAppearsOnlyOnCommit) {
  TempDir dir;
  const auto target = dir.path() / "out.arc";
  {
    AtomicFile file(target);
    std::fputs("abc", file.stream());
    // Pushes the bytes out of the stdio buffer, so the empty listing below holds even with data
    // already written.
    std::fflush(file.stream());
    // The file being written has no name at all.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{});
    file.commit(Replacement::refused, Durability::synced_to_disk);
  }
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"out.arc"});
  EXPECT_EQ(read_file(target), (Bytes{'a', 'b', 'c'}));
}

TEST(AtomicFile, AbandonedFileLeavesNothing) {
  TempDir dir;
  {
    // No commit before the scope ends: the destructor alone has to discard what was written.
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
  // The rival file arrives after the constructor has run, so only a check made during commit can
  // notice it.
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

TEST(AtomicFile, PermissionsAreThoseOfAnOrdinaryNewFile) {
  TempDir dir;
  // An ordinary new file asks for 0666; less the mask 027 that is 0640, the permissions expected
  // below. The mask belongs to the whole process, so it is put back before the expectation.
  const mode_t mask = ::umask(027);
  {
    AtomicFile file(dir.path() / "out.arc");
    file.commit(Replacement::refused, Durability::left_to_system);
  }
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(dir.path() / "out.arc").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
}

TEST(AtomicFile, DirectoryThatCannotTakeTheFileIsNamed) {
  TempDir dir;
  // The parent folder does not exist, so the constructor itself must throw, before anything is
  // written.
  const auto target = dir.path() / "missing" / "out.arc";
  try {
    AtomicFile file(target);
    ADD_FAILURE() << "created";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.what(), target.string() + ": cannot create: No such file or directory");
  }
}

}  // namespace
}  // namespace egaview::egaarc
