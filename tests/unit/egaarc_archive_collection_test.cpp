// The archives that operands name: files as given, folders walked with -r in
// the order of their names as bytes, links to folders followed once.
#include "tools/egaarc/files/archive_collection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::TempDir;

// Each test gets a fresh folder tree and runs with that folder as its current directory, so
// operands and expected paths are short relative names.
class ArchiveCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parent stands before its children, because create_directory makes one level and fails when
    // the level above is absent.
    for (const std::string folder : {"lib", "lib/b folder", "lib/日本語", "lib/a", "lib/a/deep"})
      std::filesystem::create_directory(dir.path() / folder);
    // The last four names must not turn up in a walk: none has the extension .arc, not even the
    // file called just "arc". A file given as an operand, such as top.png, needs no such
    // extension.
    for (const std::string file :
         {"lib/Z.ARC", "lib/a.arc", "lib/b folder/é.Arc", "lib/日本語/x.arc", "lib/a/deep/y.aRc",
          "lib/notes.txt", "lib/arc", "lib/a/.arc.png", "top.png"})
      dir.write_file(file, {1});
    // A link's target is resolved from the folder that holds the link, so this one leads back to
    // lib/a, and the next is a second way into lib/a.
    std::filesystem::create_directory_symlink("..", dir.path() / "lib/a/deep/up");  // a loop
    std::filesystem::create_directory_symlink("../a", dir.path() / "lib/日本語/again");
    std::filesystem::create_symlink("gone", dir.path() / "lib/lost.arc");
  }

  // Joins path and error into one string, so that a single comparison checks the order, the paths
  // and the absence of unexpected errors.
  std::vector<std::string> collected(const std::vector<std::string>& operands, FolderWalk walk) const {
    std::vector<std::string> paths;
    for (const ArchiveOperand& archive : collect_archives(operands, walk)) {
      const std::string path = archive.path.string();
      paths.push_back(archive.error.empty() ? path : path + ": " + archive.error);
    }
    return paths;
  }

  // in_dir takes its path from dir, so dir must be declared first; it is then also destroyed last.
  TempDir dir;
  testing::ScopedCurrentDirectory in_dir{dir.path()};
};

TEST_F(ArchiveCollection, FilesAreTakenAsGivenAndFoldersOnlyWithAWalk) {
  // The missing file comes back without an error: collecting does not report that a named file is
  // absent.
  EXPECT_EQ(collected({"top.png", "missing.arc", "lib"}, FolderWalk::refused),
            (std::vector<std::string>{"top.png", "missing.arc",
                                      "lib: a folder (-r reads the archives in it and the folders below)"}));
  EXPECT_EQ(collect_archives(std::vector<std::string>{"-"}, FolderWalk::recursive).at(0).path, "-");
}

TEST_F(ArchiveCollection, AWalkTakesArchivesOfAnyCaseInByteOrderAndEachFolderOnce) {
  // Names are compared folder by folder, not as whole paths: "a" sorts before "a.arc", so
  // lib/a/deep/y.aRc comes first, although '.' is a smaller byte than '/'. 'Z' (0x5A) precedes 'a'
  // (0x61). The dangling link lost.arc is still listed.
  EXPECT_EQ(collected({"lib", "top.png"}, FolderWalk::recursive),
            (std::vector<std::string>{"lib/Z.ARC", "lib/a/deep/y.aRc", "lib/a.arc", "lib/b folder/é.Arc",
                                      "lib/lost.arc", "lib/日本語/x.arc", "top.png"}));
  // A folder given twice, or inside one given before, is walked once.
  EXPECT_EQ(collected({"lib/a", "lib/a/deep/up"}, FolderWalk::recursive),
            (std::vector<std::string>{"lib/a/deep/y.aRc"}));
}

TEST_F(ArchiveCollection, AFolderThatCannotBeReadIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  std::filesystem::create_directory(dir.path() / "shut");
  std::filesystem::permissions(dir.path() / "shut", std::filesystem::perms::none);
  const std::vector<ArchiveOperand> found =
      collect_archives(std::vector<std::string>{"shut"}, FolderWalk::recursive);
  // Reopened before the assertions, since a failing ASSERT leaves the test at once and the folder
  // would stay shut.
  std::filesystem::permissions(dir.path() / "shut", std::filesystem::perms::owner_all);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].error, "cannot read the folder: Permission denied");
}

}  // namespace
}  // namespace egaview::egaarc
