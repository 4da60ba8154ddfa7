// egaarc sheet: every picture as a thumbnail in a grid, labelled with its
// index in the viewer's font; other kinds as labelled blank tiles.
#include "tools/egaarc/commands/sheet_command.h"

#include <gtest/gtest.h>

#include <cstdint>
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
  ASSERT_EQ(image.height(), 2 * 120);

  // Tile (column, row) starts at (168 * column, 120 * row); its label at 4, 4
  // and its thumbnail at 4, 16 within it.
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
  expect_thumbnail(screen, 0, 0, 160, 100, 2);
  expect_thumbnail(large, 168, 0, 160, 100, 3);
  expect_thumbnail(tiny, 0, 120, 4, 1, 2);
  for (int index = 0; index < 5; ++index) {
    EXPECT_TRUE(
        shows_text(image, 168 * (index % 3) + 4, 120 * (index / 3) + 4, std::to_string(index + 1), 15));
  }
  EXPECT_TRUE(shows_text(image, 2 * 168 + 4, 16, "kind 5", 7));
  EXPECT_TRUE(shows_text(image, 168 + 4, 120 + 16, "nothing to draw", 7));
  // The sixth tile of the grid stays empty.
  EXPECT_EQ(image.pixel(2 * 168 + 4, 120 + 4), background);
}

TEST_F(SheetCommand, FewerPicturesThanColumnsMakeANarrowerSheet) {
  name = archive_with({drawn_picture_record(random_picture(2, 2, 1))});
  const Picture image = sheet({});
  EXPECT_EQ(image.width(), 168);
  EXPECT_EQ(image.height(), 120);
}

// Past the end of the file the picture goes on in colour 0 only: the sheet
// stops decoding there, and a huge picture costs no more than its bytes.
TEST_F(SheetCommand, HugePictureInASmallFileIsAThumbnailOfWhatTheFileHolds) {
  // 4 4 and a run count of 255 + 45: 302 pixels of colour 4 on the first row.
  name = archive_with({picture_record({3, 32767, 32767, 0}, Bytes{0x44, 0xFF, 0x2D})});
  const Picture image = sheet({});
  for (int x = 0; x < 100; ++x) {
    // Thumbnail column x shows picture column x * 32767 / 100.
    EXPECT_EQ(image.pixel(4 + x, 16), x * 32767 / 100 < 302 ? 4 : 0) << x;
    EXPECT_EQ(image.pixel(4 + x, 16 + 99), 0);
  }
  EXPECT_EQ(image.pixel(4 + 100, 16), background);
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
      const int top = 120 * static_cast<int>(index) + 16;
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
