// egaarc pack: a new archive from PNG images, written whole or not at all,
// never over an existing file without --force.
#include "tools/egaarc/commands/pack_command.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/picture.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

// Runs egaarc pack on real PNG files and compares the archive, byte for byte, with one built
// directly by the archive writer. The fixture draws a small picture, saves it as the input image
// and names an output that does not exist yet. Each test then runs the tool and checks its status,
// its messages and the folder's listing, where a leftover temporary file would show.
class PackCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two different colours at opposite corners make swapped axes or a mixed-up row order visible.
    picture.plot_pixel(0, 0, 9);
    picture.plot_pixel(2, 1, 14);
    input = (dir.path() / "in.png").string();
    testing::write_rgb_png(input, 3, 2, testing::rgb_pixels_of(picture));
    out = (dir.path() / "out.arc").string();
  }

  // Repeats the one record, as the tests pass the same image once for each copy.
  Bytes expected_archive(int copies) const {
    return archive_bytes(
        std::vector<RecordBytes>(static_cast<std::size_t>(copies), drawn_picture_record(picture)));
  }

  TempDir dir;
  Picture picture{3, 2};
  std::string input;
  std::string out;
};

TEST_F(PackCommand, WritesTheArchiveOfTheImagesInOrder) {
  const ToolRun run = run_tool({"pack", out, input, input});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(out), expected_archive(2));
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.png", "out.arc"}));
  // An ordinary new file: readable by others as the umask allows.
  struct stat status {};
  ASSERT_EQ(stat(out.c_str(), &status), 0);
  // The process's umask can only be read by setting it, so the lambda sets 0 and at once puts the
  // old value back. With a umask of 022 the expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(
      status.st_mode & 0777, 0666 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
      }());
}

TEST_F(PackCommand, ExistingOutIsReplacedOnlyWithForce) {
  dir.write_file("out.arc", {1, 2, 3});
  const ToolRun refused = run_tool({"pack", out, input});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "egaarc: " + out + ": already exists (--force replaces it)\n");
  // The refusal leaves the old bytes untouched.
  EXPECT_EQ(read_file(out), (Bytes{1, 2, 3}));

  EXPECT_EQ(run_tool({"pack", "--force", out, input}).status, 0);
  EXPECT_EQ(read_file(out), expected_archive(1));
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.png", "out.arc"}));
}

TEST_F(PackCommand, FailuresLeaveNoFileBehind) {
  testing::write_rgb_png(dir.path() / "odd.png", 1, 1, {0x123456});
  const std::string odd = (dir.path() / "odd.png").string();
  // Status 1 stands for content that cannot be packed, 2 for usage and file errors. In the first
  // case a good image comes before the bad one, so work already done must vanish too.
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {"colour outside the palette",
       {"pack", out, input, odd},
       1,
       odd + ": pixel (0, 0) has the colour #123456, which is none of the 16 EGA colours (--nearest maps it "
             "to the "
             "nearest one)"},
      {"missing image",
       {"pack", out, (dir.path() / "gone.png").string()},
       2,
       (dir.path() / "gone.png").string() + ": cannot open: No such file or directory"},
      {"more pictures than the viewer holds",
       [&] {
         // One more than the 16,384 allowed; naming the same small image each time keeps the case
         // cheap.
         std::vector<std::string> arguments = {"pack", out};
         arguments.insert(arguments.end(), 16385, input);
         return arguments;
       }(),
       1, out + ": an archive holds at most 16,384 pictures"},
      {"no directory for OUT",
       {"pack", (dir.path() / "none" / "out.arc").string(), input},
       2,
       (dir.path() / "none" / "out.arc").string() + ": cannot create: No such file or directory"},
      {"no images", {"pack", out}, 2, "pack: give OUT and at least one PICTURE.png (see egaarc pack --help)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, "egaarc: " + c.message + "\n") << c.name;
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.png", "odd.png"})) << c.name;
  }
}

TEST_F(PackCommand, NearestMapsOtherColours) {
  // Pixels go row by row, so in a width of 3 the last of the six is (2, 1). 0x0000A0 is closest to
  // EGA blue, 0x0000AA, number 1, and 0xFEFE50 to yellow, 0xFFFF55, number 14.
  testing::write_rgb_png(dir.path() / "near.png", 3, 2, {0x0000A0, 0, 0, 0, 0, 0xFEFE50});
  const ToolRun run = run_tool({"pack", out, "--nearest", (dir.path() / "near.png").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  Picture expected(3, 2);
  expected.plot_pixel(0, 0, 1);
  expected.plot_pixel(2, 1, 14);
  EXPECT_EQ(read_file(out), archive_bytes(std::vector<RecordBytes>{drawn_picture_record(expected)}));
}

}  // namespace
}  // namespace egaview::egaarc
