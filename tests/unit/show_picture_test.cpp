// Showing one picture record: the screen for kind 3, the kind report for any
// other kind; and archives from the writer shown picture by picture.
#include "app/show_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/build_offset_table.h"
#include "archive/archive_writer.h"
#include "platform/hosts/headless/headless_host.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::Bytes;
using testing::TempDir;

// Entry i of an archive's offset table.
std::int32_t table_entry(const Bytes& archive, int i) {
  // Entries are three bytes each and start at byte 7, so entry 0 fills bytes 7 to 9 and entry 1
  // bytes 10 to 12. The archive must hold all three bytes, as the index is not checked here.
  const auto at = static_cast<std::size_t>(7 + 3 * i);
  // The low byte comes first: bytes 13, 1, 0 give 13 + 256 = 269. Three bytes reach 16777215 at
  // most, the largest offset tried below.
  return archive[at] + 256 * archive[at + 1] + 65536 * archive[at + 2];
}

class ShowPicture : public ::testing::Test {
 protected:
  // The name is the same on each call, so a test works with one archive at a time. The loop over
  // other kinds relies on a later call replacing the earlier archive.
  std::string file_with(const Bytes& bytes) { return dir.write_file("pics.arc", bytes).string(); }

  // How many pixels of the screen have colour code outside the rectangle
  // of width x height at the top left.
  int pixels_outside(int width, int height, int code) const {
    int count = 0;
    for (int y = 0; y < screen_height_px; ++y) {
      for (int x = 0; x < screen_width_px; ++x) {
        // Either coordinate past its limit puts a pixel outside, so the count covers the strip to
        // the right and the one below. With a 0 x 0 rectangle it covers the whole screen.
        if ((x >= width || y >= height) && platform.framebuffer().get_pixel(x, y) == code) ++count;
      }
    }
    return count;
  }

  TempDir dir;
  HeadlessHost host;
  // Built from host, so it must stay declared after it: members are constructed in the order they
  // are declared.
  Platform platform{host, {}};
};

TEST_F(ShowPicture, EightByTwoPictureIsDrawnOnTheClearedGraphicsScreen) {
  const std::string name = file_with(testing::worked_example_archive);
  // Graphics mode is set first so that the stray pixel lands on a graphics screen. It lies outside
  // the 8 x 2 picture, so only clearing can remove it.
  platform.set_graphics_mode();
  platform.plot_pixel(100, 100, 12);  // left over from an earlier picture
  show_picture(platform, name, 0, 13);

  EXPECT_EQ(platform.display_mode(), DisplayMode::graphics);
  const Framebuffer& frame = platform.framebuffer();
  const int rows[2][8] = {{4, 4, 4, 4, 4, 4, 9, 9}, {1, 2, 2, 2, 2, 2, 15, 14}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.get_pixel(x, y), rows[y][x]) << x << "," << y;
  }
  // The picture takes 8 * 2 = 16 pixels; the others must be 0, the stray one at 100,100 included.
  EXPECT_EQ(pixels_outside(8, 2, 0), screen_width_px * screen_height_px - 16);
  EXPECT_EQ(platform.files().free_file_number(), 1);  // the file is closed again
  EXPECT_EQ(host.output(), "");
}

TEST_F(ShowPicture, PictureWithoutRowsSwitchesAndClearsTheScreenOnly) {
  Bytes bytes = testing::worked_example_archive;
  // The record starts at offset 13 with two bytes each for kind and width, so the low byte of the
  // height is at 13 + 4 = 17.
  bytes[17] = 0;  // height 0
  const std::string name = file_with(bytes);
  platform.set_graphics_mode();
  platform.plot_pixel(5, 5, 12);
  show_picture(platform, name, 0, 13);
  EXPECT_EQ(pixels_outside(0, 0, 0), screen_width_px * screen_height_px);
}

TEST_F(ShowPicture, OtherKindsAreReportedOnRowsTwoAndThree) {
  // The expected numbers have a blank or a minus sign in front and a blank behind, hence no gap
  // before -2. At or past the end of the file the kind reads as 0, so such an offset ends in the
  // same report and not in an error.
  const struct {
    std::string name;
    Bytes archive;
    std::int16_t index;
    std::int32_t offset;
    std::string report;
  } cases[] = {
      {"kind 0", testing::archive_of({testing::picture_record(0, 8, 2, {0x44})}), 5, 13,
       "check failed: 0 \n 5 \n"},
      {"negative kind and index", testing::archive_of({testing::picture_record(-2, 8, 2, {})}), -7, 13,
       "check failed:-2 \n-7 \n"},
      {"offset at the end of the file", testing::worked_example_archive, 0, 29, "check failed: 0 \n 0 \n"},
      {"the largest offset", testing::worked_example_archive, 1, 16777215, "check failed: 0 \n 1 \n"},
  };
  for (const auto& c : cases) {
    // A new host for each case keeps earlier reports out of the compared output, and its platform
    // has not been switched to graphics.
    HeadlessHost text_host;
    Platform text_platform(text_host, {});
    show_picture(text_platform, file_with(c.archive), c.index, c.offset);
    EXPECT_EQ(text_host.output(), c.report) << c.name;
    // Still text mode: a record of another kind must be reported without the switch to graphics
    // that a picture brings.
    EXPECT_EQ(text_platform.display_mode(), DisplayMode::text) << c.name;
    EXPECT_EQ(text_platform.files().free_file_number(), 1) << c.name;
  }
}

TEST_F(ShowPicture, KindReportAppearsOverThePictureOnScreen) {
  Picture brown(320, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) brown.plot_pixel(x, y, 6);
  }
  // The second record has kind 7 and no pixel data, so showing it can only give the report.
  const std::vector<RecordBytes> records = {drawn_picture_record(brown),
                                            picture_record(PictureHeader{7, 1, 1, 0}, {})};
  const Bytes archive = archive_bytes(records);
  const std::string name = file_with(archive);
  show_picture(platform, name, 0, table_entry(archive, 0));
  // Same platform as the call before: the report must be written over the brown picture without
  // clearing it.
  show_picture(platform, name, 1, table_entry(archive, 1));

  EXPECT_EQ(host.output(), "check failed: 7 \n 1 \n");
  const Framebuffer& frame = platform.framebuffer();
  int report_pixels = 0;
  for (int y = 0; y < screen_height_px; ++y) {
    for (int x = 0; x < screen_width_px; ++x) {
      // Rows 2 and 3 of the text grid are pixel rows 8 to 23; the report's
      // cells reach column 16 of the grid at most.
      const bool in_report = y >= 8 && y < 24 && x < 16 * 8;
      if (in_report) {
        // Adds 1 for each pixel that is no longer brown. The glyph shapes are left open; the check
        // after the loops only asks that something was drawn.
        report_pixels += frame.get_pixel(x, y) != 6;
      } else {
        ASSERT_EQ(frame.get_pixel(x, y), 6) << x << "," << y;
      }
    }
  }
  EXPECT_GT(report_pixels, 0);
}

// A picture of runs of random lengths and colours.
Picture random_picture(std::mt19937& random, int width, int height) {
  Picture picture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  std::uniform_int_distribution<int> colour(0, 15);
  std::geometric_distribution<int> run_length(0.05);
  // The size is read back from the picture, not taken from the arguments, so the positions below
  // fit what the picture itself reports.
  const int pixels = picture.width() * picture.height();
  for (int position = 0; position < pixels;) {
    const int code = colour(random);
    // The limit is drawn anew before each pixel. It is never below 0, so i = 0 passes and each
    // colour covers at least one pixel, which guarantees that the outer loop ends.
    for (int i = 0; i <= run_length(random) && position < pixels; ++i, ++position) {
      // Positions count row by row, so a run goes on into the next row: at width 8, position 10 is
      // x 2, y 1.
      picture.plot_pixel(position % picture.width(), position / picture.width(), code);
    }
  }
  return picture;
}

TEST_F(ShowPicture, ArchivesFromTheWriterAreShownPixelForPixel) {
  // The fixed seed gives the same pictures on every run of a build, so a failure can be repeated.
  std::mt19937 random(1987);
  std::uniform_int_distribution<int> width(1, screen_width_px);
  std::uniform_int_distribution<int> height(1, screen_height_px);
  std::vector<Picture> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back(random_picture(random, width(random), height(random)));
  pictures.push_back(random_picture(random, 700, 500));  // cut at the right and the bottom
  pictures.push_back(random_picture(random, 320, 200));
  pictures.push_back(random_picture(random, 1, 1));
  std::vector<RecordBytes> records;
  for (const Picture& picture : pictures) records.push_back(drawn_picture_record(picture));
  const std::string name = file_with(archive_bytes(records));

  OffsetTable table;
  table.dimension_table(0, 0);
  build_offset_table(platform, name, table);
  // Nine pictures give an upper bound of 8, although the table was dimensioned 0 to 0. The test
  // stops here on a mismatch because the loop uses the same index for pictures.
  ASSERT_EQ(table.table_upper_bound(), static_cast<std::int16_t>(pictures.size() - 1));
  for (std::int16_t i = 0; i <= table.table_upper_bound(); ++i) {
    show_picture(platform, name, i, table.entry(i));
    const Picture& picture = pictures[static_cast<std::size_t>(i)];
    const Framebuffer& frame = platform.framebuffer();
    for (int y = 0; y < screen_height_px; ++y) {
      for (int x = 0; x < screen_width_px; ++x) {
        // Outside the picture the screen must be 0, which also shows that the previous picture was
        // cleared: the 1 x 1 picture follows one of 320 x 200.
        const int expected = x < picture.width() && y < picture.height() ? picture.pixel(x, y) : 0;
        ASSERT_EQ(frame.get_pixel(x, y), expected) << "picture " << i << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(host.output(), "");
}

TEST_F(ShowPicture, FailuresOfTheFileServicesNameThisModule) {
  try {
    // The asterisk makes the name invalid, so the error comes from the file services, yet it must
    // carry the module name of the caller.
    show_picture(platform, "a*b", 0, 13);
    FAIL() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::bad_file_name);
    EXPECT_EQ(error_module_name(error.where), "SHOW_PIC");
  }
}

}  // namespace
}  // namespace egaview
