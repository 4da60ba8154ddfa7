// egaarc sheet: every picture as a thumbnail in a grid, labelled with its
// index in the viewer's font; other kinds as labelled blank tiles.
#include "tools/egaarc/commands/sheet_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "platform/services/font8x8.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/images/sheet_layout.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::picture_of_png;
using testing::PngImage;
using testing::random_picture;
using testing::read_png;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

constexpr int background = 8;
// The title line above the tiles.
constexpr int title = 16;

// Whether the sheet shows text in colour at (left, top), glyph by glyph, on
// the background.
::testing::AssertionResult shows_text(const Picture& sheet, int left, int top, const std::string& text,
                                      int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph& glyph = glyph_for(static_cast<unsigned char>(text[i]));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool set = (glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0;
        const int x = left + static_cast<int>(i) * 8 + column;
        if (sheet.pixel(x, top + row) != (set ? colour : background))
          return ::testing::AssertionFailure() << "'" << text << "' differs at " << x << "," << top + row;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class SheetCommand : public ::testing::Test {
 protected:
  std::string archive_with(const std::vector<RecordBytes>& records) {
    return dir.write_file("pics.arc", archive_bytes(records)).string();
  }

  Picture sheet(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"sheet", name, "-o", (dir.path() / "sheet.png").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolRun run = run_tool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const PngImage image = read_png(dir.path() / "sheet.png");
    EXPECT_EQ(image.bit_depth, 4);
    return picture_of_png(image);
  }

  TempDir dir;
  std::string name;
};

TEST_F(SheetCommand, TilesInAGridWithLabelsThumbnailsAndBlankTiles) {
  const Picture screen = random_picture(320, 200, 1);
  const Picture large = random_picture(480, 300, 2);
  const Picture tiny = random_picture(8, 2, 3);
  name = archive_with({drawn_picture_record(screen), drawn_picture_record(large),
                       picture_record({5, 1, 1, 0}, {}), drawn_picture_record(tiny),
                       picture_record({3, 0, 9, 0}, {})});
  const Picture image = sheet({"--columns", "3"});
  ASSERT_EQ(image.width(), 3 * 168);
  ASSERT_EQ(image.height(), title + 2 * 120);
  EXPECT_TRUE(shows_text(image, 4, 4, "pics.arc: pictures 1-5 of 5", 15));

  // Tile (column, row) starts at (168 * column, 16 + 120 * row); its label at
  // 4, 4 and its thumbnail at 4, 16 within it.
  const auto expect_thumbnail = [&](const Picture& picture, int tile_left, int tile_top, int width,
                                    int height, int step) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(image.pixel(tile_left + 4 + x, tile_top + 16 + y), picture.pixel(x * step, y * step))
            << x << "," << y;
      }
    }
    EXPECT_EQ(image.pixel(tile_left + 4 + width, tile_top + 16), background);
    EXPECT_EQ(image.pixel(tile_left + 4, tile_top + 16 + height), background);
  };
  expect_thumbnail(screen, 0, title, 160, 100, 2);
  expect_thumbnail(large, 168, title, 160, 100, 3);
  expect_thumbnail(tiny, 0, title + 120, 4, 1, 2);
  for (int index = 0; index < 5; ++index) {
    EXPECT_TRUE(shows_text(image, 168 * (index % 3) + 4, title + 120 * (index / 3) + 4,
                           std::to_string(index + 1), 15));
  }
  EXPECT_TRUE(shows_text(image, 2 * 168 + 4, title + 16, "kind 5", 7));
  EXPECT_TRUE(shows_text(image, 168 + 4, title + 120 + 16, "nothing to draw", 7));
  // The sixth tile of the grid stays empty.
  EXPECT_EQ(image.pixel(2 * 168 + 4, title + 120 + 4), background);
}

TEST_F(SheetCommand, FewerPicturesThanColumnsMakeANarrowerSheet) {
  name = archive_with({drawn_picture_record(random_picture(2, 2, 1))});
  const Picture image = sheet({});
  EXPECT_EQ(image.width(), 168);
  EXPECT_EQ(image.height(), title + 120);
  // The title is cut to the sheet's width: 20 characters.
  EXPECT_TRUE(shows_text(image, 4, 4, "pics.arc: picture 1 ", 15));
}

// Past the end of the file the picture goes on in colour 0 only: the sheet
// stops decoding there, and a huge picture costs no more than its bytes.
TEST_F(SheetCommand, HugePictureInASmallFileIsAThumbnailOfWhatTheFileHolds) {
  // 4 4 and a run count of 255 + 45: 302 pixels of colour 4 on the first row.
  name = archive_with({picture_record({3, 32767, 32767, 0}, Bytes{0x44, 0xFF, 0x2D})});
  const Picture image = sheet({});
  for (int x = 0; x < 100; ++x) {
    // Thumbnail column x shows picture column x * 32767 / 100.
    EXPECT_EQ(image.pixel(4 + x, title + 16), x * 32767 / 100 < 302 ? 4 : 0) << x;
    EXPECT_EQ(image.pixel(4 + x, title + 16 + 99), 0);
  }
  EXPECT_EQ(image.pixel(4 + 100, title + 16), background);
}

// Streams that run on over the records after them are drawn from the bytes
// they share: every thumbnail shows the pixels the viewer draws, bytes past
// the end of the file read as zeros, whatever the table's order.
TEST_F(SheetCommand, ThumbnailsOfStreamsThatRunOnOverOtherRecordsShowTheirOwnPixels) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    const testing::RunningOnArchive archive = testing::running_on_archive(random, 1 << 16);
    name = dir.write_file("pics.arc", archive.bytes).string();
    const Picture image = sheet({"--columns", "1"});
    for (std::size_t index = 0; index < archive.entries.size(); ++index) {
      const auto offset = static_cast<std::size_t>(archive.entries[index]);
      MemoryByteSource header_bytes(std::span(archive.bytes).subspan(offset));
      const PictureHeader header = read_picture_header(header_bytes);
      if (header.kind != 3 || header.width < 1 || header.height < 1) continue;
      Picture picture(header.width, header.height);
      MemoryByteSource stream(std::span(archive.bytes).subspan(offset + 8));
      decode_pixel_stream(header, stream, picture, DecodeExtent::whole_picture);
      const Thumbnail thumbnail(header.width, header.height);
      const int top = title + 120 * static_cast<int>(index) + 16;
      for (int y = 0; y < header.height; ++y) {
        if (thumbnail.row_for(y) < 0) continue;
        for (int x = 0; x < header.width; ++x) {
          if (thumbnail.column_for(x) < 0) continue;
          ASSERT_EQ(image.pixel(4 + thumbnail.column_for(x), top + thumbnail.row_for(y)), picture.pixel(x, y))
              << "seed " << seed << ", picture " << index << " at " << offset << ", pixel " << x << "," << y;
        }
      }
    }
  }
}

// Past 16000 px the sheet is cut into pages FILE-1.png, FILE-2.png, ... of
// whole rows, each titled with the archive's name and its pictures; --page
// writes one alone, --pictures picks what the tiles show.
TEST_F(SheetCommand, PagesOfAtMost16000PixelsEachWithItsTitle) {
  // At one column, 133 rows of 120 px fit below the title: 134 pictures
  // make two pages.
  std::vector<RecordBytes> records;
  for (int i = 0; i < 134; ++i) records.push_back(drawn_picture_record(random_picture(2, 2, i % 16 + 1)));
  name = archive_with(records);
  const std::string output = (dir.path() / "sheet.png").string();
  ASSERT_EQ(run_tool({"sheet", name, "-o", output, "--columns", "1"}).status, 0);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"pics.arc", "sheet-1.png", "sheet-2.png"}));
  const Picture first = picture_of_png(read_png(dir.path() / "sheet-1.png"));
  const Picture second = picture_of_png(read_png(dir.path() / "sheet-2.png"));
  EXPECT_EQ(first.height(), title + 133 * 120);
  EXPECT_LE(first.height(), 16000);
  EXPECT_EQ(second.height(), title + 120);
  EXPECT_TRUE(shows_text(first, 4, 4, "pics.arc: pictures ", 15));
  EXPECT_TRUE(shows_text(first, 4, title + 132 * 120 + 4, "133", 15));
  EXPECT_TRUE(shows_text(second, 4, 4, "pics.arc: picture 1", 15));  // "...34 of 134", cut
  EXPECT_TRUE(shows_text(second, 4, title + 4, "134", 15));

  std::filesystem::remove(dir.path() / "sheet-1.png");
  std::filesystem::remove(dir.path() / "sheet-2.png");
  ASSERT_EQ(run_tool({"sheet", name, "-o", output, "--columns", "1", "--page", "2"}).status, 0);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"pics.arc", "sheet.png"}));
  EXPECT_EQ(picture_of_png(read_png(output)), second);

  ASSERT_EQ(run_tool({"sheet", name, "-o", output, "--pictures", "5,7-8,130-"}).status, 0);
  const Picture picked = picture_of_png(read_png(output));
  EXPECT_EQ(picked.width(), 8 * 168);
  EXPECT_EQ(picked.height(), title + 120);
  EXPECT_TRUE(shows_text(picked, 4, 4, "pics.arc: pictures 5-134 of 134", 15));
  int column = 0;
  for (const int number : {5, 7, 8, 130, 131, 132, 133, 134}) {
    EXPECT_TRUE(shows_text(picked, 168 * column + 4, title + 4, std::to_string(number), 15)) << number;
    // The thumbnail of a 2 x 2 picture is its top-left pixel.
    EXPECT_EQ(picked.pixel(168 * column + 4, title + 16),
              random_picture(2, 2, (number - 1) % 16 + 1).pixel(0, 0));
    ++column;
  }

  const ToolRun no_page = run_tool({"sheet", name, "-o", output, "--page", "3", "--columns", "1"});
  EXPECT_EQ(no_page.status, 2);
  EXPECT_EQ(no_page.err, "egaarc: " + name + ": no page '3'; the sheet has pages 1 to 2\n");
}

TEST_F(SheetCommand, UsageErrors) {
  name = archive_with({drawn_picture_record(random_picture(2, 2, 1))});
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"sheet", name}, "egaarc: sheet: give the image to write with -o FILE.png\n"},
      {{"sheet", name, "-o", "x.png", "--columns", "0"},
       "egaarc: sheet: --columns takes a whole number from 1 to 64, not '0'\n"},
      {{"sheet", "-o", "x.png"}, "egaarc: sheet: give one ARCHIVE (see egaarc sheet --help)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace
}  // namespace egaview::egaarc
