// egaarc check: one line per problem that the viewer would trip over, with
// the picture's index and offset; exit status 1 when there are any.
#include "tools/egaarc/commands/check_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

void set_entry(Bytes& archive, int index, std::int32_t value) {
  for (int i = 0; i < 3; ++i)
    archive[static_cast<std::size_t>(7 + 3 * index + i)] =
        static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

class CheckCommand : public ::testing::Test {
 protected:
  ToolRun check(const Bytes& bytes) {
    name = dir.write_file("pics.arc", bytes).string();
    return run_tool({"check", name});
  }

  // The output lines expected for these problems, each after the file's name.
  std::string lines(const std::vector<std::string>& problems) const {
    std::string text;
    for (const std::string& problem : problems) text += name + ": " + problem + "\n";
    return text;
  }

  TempDir dir;
  std::string name;
};

TEST_F(CheckCommand, CleanArchiveSaysSoAndExitsWith0) {
  Bytes archive = archive_of({picture_record(3, 8, 2, testing::worked_example_stream),
                              picture_record(3, 8, 2, testing::worked_example_stream)});
  set_entry(archive, 1, 16);  // two entries sharing one record, as the format allows
  const ToolRun run = check(archive);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, lines({"2 pictures, no problems"}));
  EXPECT_EQ(run.err, "");
}

// A table the viewer cannot read is one problem, and but for an empty file
// or one of another format one more line: egaarc repair may recover the
// pictures.
TEST_F(CheckCommand, TablesTheViewerCannotReadAreOneProblem) {
  const struct {
    std::string name;
    Bytes bytes;
    std::string problem;
  } cases[] = {
      {"empty file", {}, "the file is empty"},
      {"one byte", {0x2A}, "the end offset is 0, so the offset table closes before its first entry"},
      {"no pictures",
       {0, 10, 0, 0, 0, 0, 0, 10, 0, 0},
       "the first entry of the offset table closes it: the archive holds no pictures"},
      {"no closing entry",
       {0, 99, 0, 0, 0, 0, 0, 13, 0, 0, 14, 0, 0},
       "no entry of the offset table equals the end offset 99 before the end of the file, so the table never "
       "closes"},
      // Files of other formats are named as such, with nothing to recover.
      {"PNG",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
       "the file is a PNG image, not a picture archive"},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "the file is a GIF image, not a picture archive"},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, "the file is a JPEG image, not a picture archive"},
      {"ZIP", {'P', 'K', 3, 4, 20, 0}, "the file is a ZIP archive, not a picture archive"},
      {"PNG cut short",
       {0x89, 'P', 'N', 'G'},
       "no entry of the offset table equals the end offset 4673104 before the end of the file, so the table "
       "never closes"},
  };
  for (const auto& c : cases) {
    const ToolRun run = check(c.bytes);
    EXPECT_EQ(run.status, 1) << c.name;
    const std::string hint = "egaarc repair may recover the pictures from the records themselves";
    const bool recoverable = !c.bytes.empty() && !c.problem.starts_with("the file is a");
    EXPECT_EQ(run.out, recoverable ? lines({c.problem, hint}) : lines({c.problem})) << c.name;
  }
}

TEST_F(CheckCommand, EveryRecordProblemIsALineNamingThePicture) {
  Bytes archive = archive_of({
      picture_record(3, 8, 2, testing::worked_example_stream),
      picture_record(0, 8, 2, {}),
      picture_record(3, 0, 2, {}),
      picture_record(3, 8, -1, {}),
      picture_record(3, 8, 2, testing::worked_example_stream),  // its entry is moved past the end below
      picture_record(3, 320, 200, {0x11, 0xFF}),
  });
  const std::int32_t past_end = static_cast<std::int32_t>(archive.size()) + 100;
  set_entry(archive, 4, past_end);
  const ToolRun run = check(archive);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, lines({
                         "picture 2 at offset 44: not a picture (kind 0)",
                         "picture 3 at offset 52: nothing to draw (width 0, height 2)",
                         "picture 4 at offset 60: nothing to draw (width 8, height -1)",
                         "picture 5 at offset " + std::to_string(past_end) +
                             ": the record starts at or past the end of the file",
                         "picture 6 at offset 84: the pixel stream ends past the end of the file",
                     }));
}

TEST_F(CheckCommand, CutHeadersAndClosingEntriesArePastTheEndOfTheFile) {
  // One picture at offset 13 whose header ends after 4 bytes; then a table
  // whose closing entry is cut after its first byte.
  const ToolRun cut_header = check({0, 0x20, 0, 0, 0, 0, 0, 13, 0, 0, 0x20, 0, 0, 3, 0, 8, 0});
  EXPECT_EQ(cut_header.status, 1);
  EXPECT_EQ(cut_header.out,
            lines({"picture 1 at offset 13: the record's header ends past the end of the file"}));

  Bytes archive = archive_of({picture_record(3, 8, 2, testing::worked_example_stream)});
  archive[1] = 0x0A;  // end offset 10: the closing entry is "0A 00 00"
  archive[2] = 0;
  set_entry(archive, 1, 10);
  archive.resize(11);
  set_entry(archive, 0, 0);  // picture 1 at offset 0, inside the header
  const ToolRun cut_closing = check(archive);
  EXPECT_EQ(cut_closing.status, 1);
  EXPECT_EQ(
      cut_closing.out,
      lines({"the closing entry of the offset table, at offset 10, ends past the end of the file",
             "picture 1 at offset 0: not a picture (kind 2560)",
             "picture 1 at offset 0: the record overlaps the archive's header and offset table, which end "
             "at offset 13"}));
}

TEST_F(CheckCommand, OverlappingRecordsAreNamedOnceEach) {
  // Four records of 16 bytes from offset 22; entries 1 and 2 are moved into
  // the middle of record 0, where the stream's bytes read as kind 0x0444, and
  // entry 3 to the start of record 1.
  Bytes archive = archive_of({picture_record(3, 8, 2, testing::worked_example_stream),
                              picture_record(3, 8, 2, testing::worked_example_stream),
                              picture_record(3, 8, 2, testing::worked_example_stream),
                              picture_record(3, 8, 2, testing::worked_example_stream)});
  const int first = 7 + 3 * 5;
  set_entry(archive, 1, first + 8);
  set_entry(archive, 2, first + 8);
  set_entry(archive, 3, first + 16);
  const ToolRun run = check(archive);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, lines({
                         "picture 2 at offset 30: not a picture (kind 1092)",
                         "picture 2 at offset 30: the record overlaps that of picture 1 at offset 22",
                         "picture 3 at offset 30: not a picture (kind 1092)",
                     }));
}

}  // namespace
}  // namespace egaview::egaarc

namespace egaview::egaarc {
namespace {

// --quiet leaves the problems alone; --json gives each as a code with its
// fields, the archive by name; many archives are each checked, the worst
// status the command's.
TEST(CheckCommandOfMany, QuietAndJsonReportTheSameProblems) {
  TempDir dir;
  const std::string sound =
      dir.write_file("sound.arc", archive_of({picture_record(3, 8, 2, testing::worked_example_stream)}))
          .string();
  const std::string kinds =
      dir.write_file("kinds.arc", archive_of({picture_record(3, 8, 2, testing::worked_example_stream),
                                              picture_record(31232, 8, 2, {}), picture_record(3, 0, 2, {})}))
          .string();
  const std::string broken =
      dir.write_file("broken.arc", {0, 99, 0, 0, 0, 0, 0, 13, 0, 0, 14, 0, 0}).string();

  const ToolRun all = run_tool({"check", sound, kinds, broken});
  EXPECT_EQ(all.status, 1);
  const std::string problems =
      kinds + ": picture 2 at offset 35: not a picture (kind 31232)\n" + kinds +
      ": picture 3 at offset 43: nothing to draw (width 0, height 2)\n" + broken +
      ": no entry of the offset table equals the end offset 99 before the end of the "
      "file, so the table never closes\n" +
      broken + ": egaarc repair may recover the pictures from the records themselves\n";
  EXPECT_EQ(all.out, sound + ": 1 picture, no problems\n" + problems);
  const ToolRun quiet = run_tool({"check", "--quiet", sound, kinds, broken});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, problems);
  const ToolRun quiet_sound = run_tool({"check", "-q", sound});
  EXPECT_EQ(quiet_sound.status, 0);
  EXPECT_EQ(quiet_sound.out, "");

  const ToolRun json = run_tool({"check", "--json", sound, kinds, broken});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out,
            "[\n{\"archive\": \"" + sound + "\", \"pictures\": 1, \"problems\": []},\n{\"archive\": \"" +
                kinds +
                "\", \"pictures\": 3, \"problems\": [\n"
                "  {\"picture\": 2, \"offset\": 35, \"state\": \"not_a_picture\", \"kind\": 31232},\n"
                "  {\"picture\": 3, \"offset\": 43, \"state\": \"nothing_to_draw\", \"width\": 0, "
                "\"height\": 2}\n"
                "]},\n{\"archive\": \"" +
                broken +
                "\", \"pictures\": null, \"problems\": [\n"
                "  {\"state\": \"never_closes\", \"end_offset\": 99}\n"
                "]}\n]\n");
  const ToolRun json_quiet = run_tool({"check", "--json", "-q", sound, sound});
  EXPECT_EQ(json_quiet.status, 0);
  EXPECT_EQ(json_quiet.out, "[]\n");
}

}  // namespace
}  // namespace egaview::egaarc
