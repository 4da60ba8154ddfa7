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
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "index    offset    kind   width  height     bytes  state\n"
            "    1        25       3       8       2        16  ok\n"
            "    2        41       3     400       1        11  cut to the screen\n"
            "    3        52       5       1       1         8  not a picture (kind 5)\n"
            "    4        60       3      -3       2         8  nothing to draw\n"
            "    5        68       3       8       2        10  ends past the end of the file\n"
            "total: 5 pictures, 1 ok; 53 bytes in records; the file has 78 bytes\n");
}

TEST(ListCommand, JsonHoldsTheSameFacts) {
  TempDir dir;
  const std::string name = dir.write_file("pics.arc", mixed_archive()).string();
  const ToolRun run = run_tool({"list", "--json", name});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      "{\"file_bytes\": 78, \"end_offset\": 78, \"pictures\": [\n"
      "  {\"index\": 1, \"offset\": 25, \"kind\": 3, \"width\": 8, \"height\": 2, \"bytes\": 16, \"state\": "
      "\"ok\"},\n"
      "  {\"index\": 2, \"offset\": 41, \"kind\": 3, \"width\": 400, \"height\": 1, \"bytes\": 11, "
      "\"state\": "
      "\"cut to the screen\"},\n"
      "  {\"index\": 3, \"offset\": 52, \"kind\": 5, \"width\": 1, \"height\": 1, \"bytes\": 8, \"state\": "
      "\"not a picture (kind 5)\"},\n"
      "  {\"index\": 4, \"offset\": 60, \"kind\": 3, \"width\": -3, \"height\": 2, \"bytes\": 8, \"state\": "
      "\"nothing to draw\"},\n"
      "  {\"index\": 5, \"offset\": 68, \"kind\": 3, \"width\": 8, \"height\": 2, \"bytes\": 10, \"state\": "
      "\"ends past the end of the file\"}\n"
      "], \"record_bytes\": 53}\n");
}

TEST(ListCommand, TableTheViewerCannotReadIsAProblemOnStandardError) {
  TempDir dir;
  const std::string name = dir.write_file("one.arc", {0x2A}).string();
  const ToolRun run = run_tool({"list", name});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "egaarc: " + name + ": the end offset is 0, so the offset table closes before its first entry\n");
}

TEST(ListCommand, SharedRecordsCountOnceInTheTotal) {
  TempDir dir;
  Bytes archive = archive_of({picture_record(3, 8, 2, testing::worked_example_stream),
                              picture_record(3, 8, 2, testing::worked_example_stream)});
  archive[10] = archive[7];  // entry 1 = entry 0
  const std::string name = dir.write_file("pics.arc", archive).string();
  const ToolRun run = run_tool({"list", name});
  EXPECT_NE(run.out.find("total: 2 pictures, 2 ok; 16 bytes in records"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace egaview::egaarc
