// egaarc list: a line per picture with the bytes its record takes and its
// state, a total line, and the same as JSON.
#include "tools/egaarc/commands/list_command.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::archive_of;
using testing::Bytes;
using testing::picture_record;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

// A picture of each state, the last one cut by the end of the file.
Bytes mixed_archive() {
  // A record takes 8 bytes ahead of its pixel stream: the third is 8 + 0, the second 8 + 3 = 11,
  // the last 8 + 2 = 10. With five pictures the first record starts at byte 25, so the offsets run
  // 25, 41, 52, 60, 68 and the file ends at 78. The tests below spell these numbers out, so a
  // change to a record here moves them too. In the second picture two pixels and a run of 398 fill
  // the width of 400.
  return archive_of({
      picture_record(3, 8, 2, testing::worked_example_stream),
      picture_record(3, 400, 1, {0x11, 0xFF, 0x8F}),  // 1 1, run count 255 + 143
      picture_record(5, 1, 1, {}),
      picture_record(3, -3, 2, {}),
      picture_record(3, 8, 2, {0x44, 0x04}),
  });
}

TEST(ListCommand, ListsEveryPictureAndATotal) {
  TempDir dir;
  const std::string name = dir.write_file("pics.arc", mixed_archive()).string();
  const ToolRun run = run_tool({"list", name});
  // Four of the five pictures are not ok, yet the status is 0 and standard error stays empty: a
  // picture's state is a fact in the listing and no failure of the command.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The total is 16 + 11 + 8 + 8 + 10 = 53 bytes, and the 25 bytes ahead of the records make up
  // the 78. The picture cut to the screen is not counted as ok.
  EXPECT_EQ(
      run.out,
      "index    offset    kind   width  height     bytes  state\n"
      "    1        25       3       8       2        16  ok\n"
      "    2        41       3     400       1        11  cut to the screen\n"
      "    3        52       5       1       1         8  not a picture (kind 5)\n"
      "    4        60       3      -3       2         8  nothing to draw (width -3, height 2)\n"
      "    5        68       3       8       2        10  the pixel stream ends past the end of the file\n"
      "total: 5 pictures, 1 ok; 53 bytes in records; the file has 78 bytes\n");
}

TEST(ListCommand, JsonHoldsTheSameFactsWithTheStatesAsCodes) {
  TempDir dir;
  const std::string name = dir.write_file("pics.arc", mixed_archive()).string();
  const ToolRun run = run_tool({"list", "--json", name});
  EXPECT_EQ(run.status, 0);
  const std::string picture = "  {\"index\": ";
  // Even a single archive comes inside an array, so that a reader of the JSON handles one archive
  // and many alike. The width of -3 stays a signed number.
  EXPECT_EQ(run.out, "[\n{\"archive\": \"" + name +
                         "\", \"file_bytes\": 78, \"end_offset\": 78, \"pictures\": [\n" + picture +
                         "1, \"offset\": 25, \"kind\": 3, \"width\": 8, \"height\": 2, \"bytes\": 16, "
                         "\"state\": \"ok\"},\n" +
                         picture +
                         "2, \"offset\": 41, \"kind\": 3, \"width\": 400, \"height\": 1, \"bytes\": 11, "
                         "\"state\": \"cut_to_screen\"},\n" +
                         picture +
                         "3, \"offset\": 52, \"kind\": 5, \"width\": 1, \"height\": 1, \"bytes\": 8, "
                         "\"state\": \"not_a_picture\"},\n" +
                         picture +
                         "4, \"offset\": 60, \"kind\": 3, \"width\": -3, \"height\": 2, \"bytes\": 8, "
                         "\"state\": \"nothing_to_draw\"},\n" +
                         picture +
                         "5, \"offset\": 68, \"kind\": 3, \"width\": 8, \"height\": 2, \"bytes\": 10, "
                         "\"state\": \"stream_past_file_end\"}\n"
                         "], \"record_bytes\": 53}\n]\n");
}

// As unzip -l does: each table after a line naming its archive; an archive
// that cannot be listed is its line on standard error, and the worst status
// is the command's.
TEST(ListCommand, ManyArchivesEachUnderItsNameWithTheWorstStatus) {
  TempDir dir;
  const std::string one =
      dir.write_file("one.arc", archive_of({picture_record(3, 8, 2, testing::worked_example_stream)}))
          .string();
  // One byte is too short for an offset table, and the end offset is taken as 0.
  const std::string broken = dir.write_file("broken.arc", {0x2A}).string();
  const std::string two = dir.write_file("two.arc", mixed_archive()).string();
  // The broken archive stands between two good ones, which shows that the listing goes on after it
  // and that the later success does not hide its status 1.
  const ToolRun run = run_tool({"list", one, broken, two});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "egaarc: " + broken +
                         ": the end offset is 0, so the offset table closes before its first entry\n");
  // Takes the text up to and including the first blank line, which is the first archive's whole
  // table. Were there no blank line, npos + 2 would wrap round to 1 and the comparison would fail
  // on a single character.
  EXPECT_EQ(run.out.substr(0, run.out.find("\n\n") + 2),
            "Archive: " + one +
                "\n"
                "index    offset    kind   width  height     bytes  state\n"
                "    1        13       3       8       2        16  ok\n"
                "total: 1 picture, 1 ok; 16 bytes in records; the file has 29 bytes\n\n");
  EXPECT_NE(run.out.find("\n\nArchive: " + two + "\nindex"), std::string::npos) << run.out;
  // A file that cannot be opened counts as worse than a broken table: 2 against 1.
  EXPECT_EQ(run_tool({"list", one, (dir.path() / "missing.arc").string()}).status, 2);

  const ToolRun json = run_tool({"list", "--json", one, broken, two});
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(json.out.starts_with("[\n{\"archive\": \"" + one + "\", ")) << json.out;
  // The second element follows the first after one comma, so the broken archive between them
  // leaves neither an empty element nor a stray comma.
  EXPECT_NE(json.out.find("}\n], \"record_bytes\": 16},\n{\"archive\": \"" + two + "\", "), std::string::npos)
      << json.out;
  EXPECT_TRUE(json.out.ends_with("], \"record_bytes\": 53}\n]\n")) << json.out;
  // With nothing listed the output is still a valid, empty array.
  EXPECT_EQ(run_tool({"list", "--json", broken}).out, "[]\n");
}

TEST(ListCommand, AFolderIsWalkedOnlyWithRecursive) {
  TempDir dir;
  dir.write_file("a.arc", archive_of({picture_record(3, 8, 2, testing::worked_example_stream)}));
  // Without -r the folder is refused as a usage error, status 2, although it holds an archive that
  // can be listed.
  const ToolRun refused = run_tool({"list", dir.path().string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "egaarc: " + dir.path().string() +
                             ": a folder (-r reads the archives in it and the folders below)\n");
  const ToolRun walked = run_tool({"list", "-r", dir.path().string()});
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_TRUE(walked.out.starts_with("index ")) << walked.out;  // one archive: no heading
}

TEST(ListCommand, TableTheViewerCannotReadIsAProblemOnStandardError) {
  TempDir dir;
  const std::string name = dir.write_file("one.arc", {0x2A}).string();
  const ToolRun run = run_tool({"list", name});
  EXPECT_EQ(run.status, 1);
  // The heading is not printed before the table has been read, so a broken archive leaves standard
  // output empty.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "egaarc: " + name + ": the end offset is 0, so the offset table closes before its first entry\n");
}

TEST(ListCommand, SharedRecordsCountOnceInTheTotal) {
  TempDir dir;
  Bytes archive = archive_of({picture_record(3, 8, 2, testing::worked_example_stream),
                              picture_record(3, 8, 2, testing::worked_example_stream)});
  // Entries are three bytes apart, at bytes 7 and 10. The records start at 16 and 32, which differ
  // in one byte, so copying that byte is enough to make both entries point at the first record.
  // The second record stays in the file with no entry for it.
  archive[10] = archive[7];  // entry 1 = entry 0
  const std::string name = dir.write_file("pics.arc", archive).string();
  const ToolRun run = run_tool({"list", name});
  // Both pictures are listed as ok, but the shared record adds its 16 bytes once, not 32.
  EXPECT_NE(run.out.find("total: 2 pictures, 2 ok; 16 bytes in records"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace egaview::egaarc
