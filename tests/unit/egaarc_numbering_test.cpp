// One numbering for the viewer and egaarc: the picture that the viewer's
// title calls i/n is the one that egaarc list shows with index i and that
// egaarc export writes as NAME-000i.png.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/run_viewer.h"
#include "archive/archive_writer.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/services/run_program.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"
#include "tools/demo_pictures.h"

namespace egaview::egaarc {
namespace {

using namespace std::string_literals;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

const std::string right = "\0M"s, escape = "\x1b";

// The rows of egaarc list after its heading, each split into its columns.
std::vector<std::vector<std::string>> listed_rows(const std::string& listing) {
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line) && !line.starts_with("total:")) {
    std::istringstream words(line);
    std::vector<std::string> columns;
    for (std::string word; words >> word;) columns.push_back(word);
    rows.push_back(columns);
  }
  return rows;
}

TEST(Numbering, TheViewersTitleListsIndexAndExportsNameAreOnePicture) {
  TempDir dir;
  testing::ScopedCurrentDirectory in_dir{dir.path()};
  const std::vector<RecordBytes> records = demo_records();
  dir.write_file("demo.arc", archive_bytes(records));
  const std::size_t count = records.size();

  // The viewer steps through every picture; a title and a frame for each.
  std::vector<std::string> keys = {""};
  for (std::size_t i = 1; i < count; ++i) keys.insert(keys.end(), {right, ""});
  keys.push_back(escape);
  HeadlessHost host(keys);
  Platform platform(host, {"demo.arc"});
  ASSERT_EQ(run_program(platform, run_viewer), 0);
  ASSERT_EQ(host.screen_titles().size(), count);

  const ToolRun listed = run_tool({"list", "demo.arc"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::vector<std::string>> rows = listed_rows(listed.out);
  ASSERT_EQ(rows.size(), count);
  ASSERT_EQ(run_tool({"export", "demo.arc", "-o", "out"}).status, 1);  // the last record is of another kind

  for (std::size_t i = 0; i < count; ++i) {
    const std::string& title = host.screen_titles()[i];
    const std::string number = std::to_string(i + 1);
    ASSERT_NE(title.find(" - " + number + "/" + std::to_string(count) + " - "), std::string::npos) << title;
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row[0], number);
    // The title ends in the picture's size, or in its kind when it is none.
    const std::string size = row[3] + "\u00D7" + row[4];
    const std::string kind = "kind " + row[2];
    EXPECT_TRUE(title.ends_with(row[2] == "3" ? size : kind)) << title << " against " << number;
    if (row[2] != "3" || row[3] != "320" || row[4] != "200") continue;
    // A full-screen picture is the frame the viewer shows for it.
    const Picture exported = testing::picture_of_png(testing::read_png("out/demo-000" + number + ".png"));
    const Framebuffer& frame = host.presented_frames()[i];
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(frame.get_pixel(x, y), exported.pixel(x, y))
            << "picture " << number << " at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace egaview::egaarc
