// The offset table as egaarc reads it: the same pictures as the viewer, and a
// name for each way in which the viewer cannot use a table.
#include "tools/egaarc/files/archive_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::table_file;
using testing::TempDir;
using testing::worked_example_archive;

class ArchiveTableTest : public ::testing::Test {
 protected:
  // The file object is gone when this returns, so the table is checked without it. A second call
  // in one test replaces pics.arc.
  ArchiveTable table_of(const Bytes& bytes) {
    const ArchiveFile file(dir.write_file("pics.arc", bytes));
    return read_archive_table(file);
  }

  TempDir dir;
};

// The one entry, 13, is at bytes 7 to 9 and the closing entry, 29, at bytes 10 to 12. The table
// therefore ends at 13, just where the picture starts.
TEST_F(ArchiveTableTest, WorkedExampleHoldsOnePicture) {
  const ArchiveTable table = table_of(worked_example_archive);
  EXPECT_EQ(table.condition, TableCondition::readable);
  EXPECT_EQ(table.end_offset, 29);
  EXPECT_EQ(table.offsets, std::vector<std::int32_t>{13});
  EXPECT_EQ(table.table_end_offset, 13);
  EXPECT_FALSE(table.closing_entry_cut);
}

TEST_F(ArchiveTableTest, EntriesAreKeptInFileOrderUnchanged) {
  // Nothing is sorted, merged or dropped: the entries go down as well as up, 40 stands twice, 0 is
  // an ordinary entry, and 16777215 is the largest value of three bytes.
  const std::vector<std::int32_t> entries = {900, 40, 40, 16777215, 0, 5000};
  // 77 closes the table; 1234 after it is never read.
  const std::vector<std::int32_t> with_closing = {900, 40, 40, 16777215, 0, 5000, 77, 1234};
  EXPECT_EQ(table_of(table_file(77, with_closing)).offsets, entries);
}

// Eleven bytes leave only the first byte of the closing entry, 0x1D. The missing two count as 0,
// which gives 29, the end offset, so the table closes and only the flag tells that it was cut.
TEST_F(ArchiveTableTest, ClosingEntryCutByTheEndOfTheFileStillClosesTheTable) {
  const ArchiveTable table =
      table_of(Bytes(worked_example_archive.begin(), worked_example_archive.begin() + 11));
  EXPECT_EQ(table.condition, TableCondition::readable);
  EXPECT_EQ(table.offsets, std::vector<std::int32_t>{13});
  EXPECT_TRUE(table.closing_entry_cut);
}

// 16384 pictures and the closing entry 99 are the most that is still readable; the case of 16,385
// below is one more.
TEST_F(ArchiveTableTest, HoldsAsManyPicturesAsTheViewer) {
  std::vector<std::int32_t> entries(16384, 100);
  entries.push_back(99);
  const ArchiveTable table = table_of(table_file(99, entries));
  EXPECT_EQ(table.condition, TableCondition::readable);
  EXPECT_EQ(table.offsets.size(), 16384U);
}

// The tables the viewer ends with "Subscript out of range" or reports as a
// missing file, each with its own problem.
TEST_F(ArchiveTableTest, TablesTheViewerCannotUseAreNamed) {
  // problem is the text without the file's path, which require_readable_table puts in front of it.
  // The file of one byte has no end offset of its own: bytes 1 to 3 are missing and count as 0.
  // The table of 20000 entries is past the limit of 16384 too, but is named as never closing,
  // since without a closing entry there is no number of pictures to report.
  const struct {
    std::string name;
    Bytes bytes;
    TableCondition condition;
    std::string problem;
  } cases[] = {
      {"empty file", {}, TableCondition::empty_file, "the file is empty"},
      {"end offset 0", table_file(0, {13, 0}), TableCondition::end_offset_zero,
       "the end offset is 0, so the offset table closes before its first entry"},
      {"a file of one byte",
       {0x2A},
       TableCondition::end_offset_zero,
       "the end offset is 0, so the offset table closes before its first entry"},
      {"no pictures", table_file(29, {29, 13}), TableCondition::no_pictures,
       "the first entry of the offset table closes it: the archive holds no pictures"},
      {"16,385 pictures",
       [] {
         // The entries differ from the end offset 99, so the one added last is the first that
         // closes the table, after exactly 16385 pictures.
         std::vector<std::int32_t> entries(16385, 100);
         entries.push_back(99);
         return table_file(99, entries);
       }(),
       TableCondition::too_many_pictures, "the offset table holds 16385 pictures; at most 16384 can be held"},
      {"no closing entry before the end of the file", table_file(29, {13, 14, 15}),
       TableCondition::never_closes,
       "no entry of the offset table equals the end offset 29 before the end of the file, so the table never "
       "closes"},
      {"no closing entry in more entries than the table can hold",
       table_file(99, std::vector<std::int32_t>(20000, 5)), TableCondition::never_closes,
       "no entry of the offset table equals the end offset 99 before the end of the file, so the table never "
       "closes"},
  };
  // Each broken table is checked three ways: by its condition, by its text, and by the failure
  // that a command would end with.
  for (const auto& c : cases) {
    const ArchiveFile file(dir.write_file("broken.arc", c.bytes));
    const ArchiveTable table = read_archive_table(file);
    EXPECT_EQ(table.condition, c.condition) << c.name;
    EXPECT_EQ(table_problem(table), c.problem) << c.name;
    try {
      require_readable_table(table, file);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const CommandFailure& failure) {
      // A file that was read but holds an unusable table gives problems_found; one that cannot be
      // opened gives usage_or_io_error, as the last test checks.
      EXPECT_EQ(failure.code(), ExitCode::problems_found) << c.name;
      EXPECT_EQ(failure.what(), file.path().string() + ": " + c.problem) << c.name;
    }
  }
}

TEST_F(ArchiveTableTest, TableLongerThanTheViewerHoldsKeepsOnlyWhatItCanHold) {
  std::vector<std::int32_t> entries(30000, 100);
  entries.push_back(99);
  const ArchiveTable table = table_of(table_file(99, entries));
  // picture_count is the number in the file and offsets is cut at 16384, so the size of offsets
  // must not be taken for the number of pictures, nor picture_count for a bound when indexing
  // offsets.
  EXPECT_EQ(table.picture_count, 30000);
  EXPECT_EQ(table.offsets.size(), 16384U);
}

TEST_F(ArchiveTableTest, FilesThatCannotBeOpenedAreIoErrors) {
  // The first path was never written and the second is a folder; both fail in the constructor of
  // ArchiveFile, before a table is read.
  for (const std::filesystem::path& path : {dir.path() / "missing.arc", dir.path()}) {
    try {
      const ArchiveFile file(path);
      ADD_FAILURE() << path << " opened";
    } catch (const CommandFailure& failure) {
      EXPECT_EQ(failure.code(), ExitCode::usage_or_io_error);
      // Only the start of the message is compared, because the reason after the path differs
      // between the two.
      EXPECT_TRUE(std::string(failure.what()).starts_with(path.string() + ": ")) << failure.what();
    }
  }
}

}  // namespace
}  // namespace egaview::egaarc
