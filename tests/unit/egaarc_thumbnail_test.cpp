// egaarc thumbnail: one picture in the 4:3 shape of the monitor, area
// averaged into a square of N pixels, written whole or not at all, or into
// the file given (--in-place).
#include "tools/egaarc/commands/thumbnail_command.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "platform/services/framebuffer.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::random_picture;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

// An 8-bit RGB PNG image as stored: the tool writes no other kind.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes per pixel, row by row

  // Packs the three bytes into 0xRRGGBB, the form of the ega_palette_rgb entries, so tests can
  // compare the two directly. In an image 150 wide, pixel (2, 1) starts at byte 3 * (1 * 150 + 2)
  // = 456. x and y are not checked, so callers must stay inside width and height.
  std::uint32_t pixel(int x, int y) const {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
    return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }
};

// Reads with libpng's simplified API: the first call parses the header, the second fills the
// buffer. A file libpng refuses throws, while a wrong stored format is a non-fatal test failure
// and reading goes on.
RgbImage read_rgb_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    throw std::runtime_error("libpng cannot read " + path.string());
  // This has to come before the assignment below, which overwrites the stored format with the one
  // wanted and would make the check pass for every file.
  EXPECT_EQ(image.format, PNG_FORMAT_RGB) << "stored as 8-bit RGB";
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE works from image.format, so the buffer is sized after the format is set to
  // three bytes per pixel.
  RgbImage result{static_cast<int>(image.width), static_cast<int>(image.height),
                  std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows packed without padding, which the index sum in pixel() relies on.
  if (png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) == 0)
    throw std::runtime_error("libpng cannot read " + path.string());
  return result;
}

// The mean of one channel over the part of the picture under thumbnail
// pixel (tx, ty), by plain floating-point coverage.
double covered_mean(const Picture& picture, int tx, int ty, int width, int height, int shift) {
  // The edges of the thumbnail pixel in picture coordinates. From 320 columns to 150, thumbnail
  // column 1 spans 2.133 to 4.267: it takes 0.867 of picture column 2, the whole of column 3 and
  // 0.267 of column 4.
  const double x0 = double(tx) * picture.width() / width, x1 = double(tx + 1) * picture.width() / width;
  const double y0 = double(ty) * picture.height() / height, y1 = double(ty + 1) * picture.height() / height;
  double sum = 0;
  // Truncating y0 starts at the first row touched, even in part. The second condition keeps the
  // reads inside the picture should y1 be rounded above its height.
  for (int y = static_cast<int>(y0); y < y1 && y < picture.height(); ++y) {
    const double cover_y = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(x0); x < x1 && x < picture.width(); ++x) {
      const double cover_x = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
      // A shift of 16, 8 or 0 picks red, green or blue.
      sum += cover_x * cover_y * ((ega_palette_rgb[picture.pixel(x, y)] >> shift) & 0xFF);
    }
  }
  // Dividing by the covered area also holds for an enlarged picture, where the area is below 1 and
  // a single picture pixel may fill it.
  return sum / ((x1 - x0) * (y1 - y0));
}

class ThumbnailCommand : public ::testing::Test {
 protected:
  // The name is fixed, so a second call in a test replaces the archive of the first.
  std::string archive_of(const std::vector<RecordBytes>& records) {
    return dir.write_file("pics.arc", archive_bytes(records)).string();
  }

  ToolRun thumbnail(const std::string& archive, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"thumbnail", archive, output.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_tool(arguments);
  }

  // Takes the options by value, so the caller's list stays as it was and can be used again.
  static std::vector<std::string> with_in_place(std::vector<std::string> options) {
    options.insert(options.begin(), "--in-place");
    return options;
  }

  TempDir dir;
  // Must stay declared after dir: members are initialised in the order of declaration, and this
  // one asks dir for its path.
  std::filesystem::path output = dir.path() / "thumb.png";
};

TEST_F(ThumbnailCommand, FitsThePictureInTheMonitorsShape) {
  struct Case {
    int width, height;
    std::vector<std::string> options;
    int expected_width, expected_height;
  };
  // The expected sizes follow from a pixel being 5 wide and 6 high. 200 x 320 is shown as 1000 x
  // 1920, so the height gets the 256 and the width is 1000 * 256 / 1920 = 133.3, rounded to 133.
  // 32767 x 1 at size 16 comes to far less than half a row, which rounding alone would make 0.
  const std::vector<Case> cases = {
      {320, 200, {}, 256, 192},                // full screen: 4:3, default size 256
      {320, 200, {"--size", "100"}, 100, 75},  // scaled down further
      {320, 200, {"--size=640"}, 640, 480},    // enlarged
      {200, 320, {}, 133, 256},                // taller than wide: 1000 x 1920 shown
      {1, 1, {"--size", "12"}, 10, 12},        // one pixel is 5:6
      {640, 100, {"--size", "64"}, 64, 12},    // wide
      {32767, 1, {"--size", "16"}, 16, 1},     // never less than one row
  };
  for (const Case& c : cases) {
    const std::string archive = archive_of({drawn_picture_record(random_picture(c.width, c.height, 7))});
    const ToolRun run = thumbnail(archive, c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const RgbImage image = read_rgb_png(output);
    EXPECT_EQ(image.width, c.expected_width) << c.width << " x " << c.height;
    EXPECT_EQ(image.height, c.expected_height) << c.width << " x " << c.height;
  }
}

TEST_F(ThumbnailCommand, EachPixelIsTheMeanOfTheAreaItCovers) {
  // At size 150 a thumbnail pixel covers 2.13 columns and 1.77 rows of this picture. With such
  // uneven ratios, picture pixels are split between neighbouring thumbnail pixels, which whole
  // ratios would not test.
  const Picture picture = random_picture(320, 200, 3);
  ASSERT_EQ(thumbnail(archive_of({drawn_picture_record(picture)}), {"--size", "150"}).status, 0);
  const RgbImage image = read_rgb_png(output);
  ASSERT_EQ(image.width, 150);
  ASSERT_EQ(image.height, 113);  // 112.5 rounded
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (const int shift : {16, 8, 0}) {
        const double expected = covered_mean(picture, x, y, image.width, image.height, shift);
        // Rounding to a whole number moves a mean by up to 0.5; the extra 0.01 leaves room for
        // floating-point error in covered_mean.
        ASSERT_NEAR((image.pixel(x, y) >> shift) & 0xFF, expected, 0.51) << x << "," << y;
      }
    }
  }
}

TEST_F(ThumbnailCommand, TwoPixelsInOneAreTheirMean) {
  Picture picture(2, 1);
  picture.plot_pixel(0, 0, 15);  // white beside black
  // The two pixels are shown as 10 x 6, so at size 1 the height is 0.6, rounded to 1, and one
  // thumbnail pixel covers both.
  ASSERT_EQ(thumbnail(archive_of({drawn_picture_record(picture)}), {"--size", "1"}).status, 0);
  const RgbImage image = read_rgb_png(output);
  ASSERT_EQ(image.width * image.height, 1);
  EXPECT_EQ(image.pixel(0, 0), 0x808080u);  // 127.5 rounded up
}

TEST_F(ThumbnailCommand, ShowsTheChosenPicture) {
  Picture blue(4, 4), yellow(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      blue.plot_pixel(x, y, 1);
      yellow.plot_pixel(x, y, 14);
    }
  }
  const std::string archive = archive_of({drawn_picture_record(blue), drawn_picture_record(yellow)});
  // Each picture has a single colour, so the mean over any area is that colour exactly and no
  // tolerance is needed. The case without options expects the first picture.
  for (const auto& [options, colour] : std::vector<std::pair<std::vector<std::string>, std::uint32_t>>{
           {{}, ega_palette_rgb[1]},
           {{"--picture", "1"}, ega_palette_rgb[1]},
           {{"--picture", "2"}, ega_palette_rgb[14]}}) {
    ASSERT_EQ(thumbnail(archive, options).status, 0);
    const RgbImage image = read_rgb_png(output);
    EXPECT_EQ(image.pixel(0, 0), colour);
    EXPECT_EQ(image.pixel(image.width - 1, image.height - 1), colour);
  }
}

TEST_F(ThumbnailCommand, AStreamCutByTheFileEndGoesOnFromZeros) {
  const Picture picture = random_picture(320, 200, 5);
  const RecordBytes record = drawn_picture_record(picture);
  // Half the pixel stream: the rest of the picture decodes from zero bytes,
  // as the viewer draws it.
  const std::size_t kept_stream_bytes = (record.size() - picture_header_size_bytes) / 2;
  Bytes bytes = archive_bytes(std::vector<RecordBytes>{record});
  // Cuts the dropped half of the stream off the end of the archive. This works because the single
  // record comes last in the file: with a stream of 100 bytes, 50 are kept and 50 removed.
  bytes.resize(bytes.size() - (record.size() - picture_header_size_bytes - kept_stream_bytes));
  const std::string archive = dir.write_file("cut.arc", bytes).string();
  Picture shown(320, 200);
  MemoryByteSource stream(
      std::span<const std::uint8_t>(record).subspan(picture_header_size_bytes, kept_stream_bytes));
  // The expected picture comes from the decoder itself, given just the kept bytes; the header
  // repeats the kind and size of the record, as the span starts after it.
  decode_pixel_stream(PictureHeader{3, 320, 200, 0}, stream, shown, DecodeExtent::whole_picture);

  const ToolRun run = thumbnail(archive, {"--size", "64"});
  ASSERT_EQ(run.status, 0) << run.err;
  const RgbImage image = read_rgb_png(output);
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 48);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (const int shift : {16, 8, 0}) {
        ASSERT_NEAR((image.pixel(x, y) >> shift) & 0xFF, covered_mean(shown, x, y, 64, 48, shift), 0.51)
            << x << "," << y;
      }
    }
  }
  // The last pixel lies in the part decoded from zeros, the first in the part the file still
  // holds. Together they rule out an image that is black all over, or one where the cut had no
  // effect.
  EXPECT_EQ(image.pixel(63, 47), 0x000000u);
  EXPECT_NE(image.pixel(0, 0), 0x000000u);
}

TEST_F(ThumbnailCommand, ReplacesAnOldThumbnail) {
  dir.write_file("thumb.png", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(thumbnail(archive_of({drawn_picture_record(random_picture(8, 5, 1))}), {}).status, 0);
  EXPECT_EQ(read_rgb_png(output).width, 256);
  // The listing also shows that no temporary file stays behind.
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"pics.arc", "thumb.png"}));
}

// As a thumbnailer service asks: it makes the file, keeps it open and reads
// the image back through its own descriptor.
TEST_F(ThumbnailCommand, InPlaceWritesIntoTheFileTheCallerHolds) {
  dir.write_file("thumb.png", Bytes{'o', 'l', 'd', ' ', 'a', 'n', 'd', ' ', 'l', 'o', 'n', 'g', 'e', 'r'});
  // Opened before the tool runs, so it stays tied to the old file. If the tool put a new file
  // under the same name, this descriptor would go on reading the old bytes.
  const int held = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string archive = archive_of({drawn_picture_record(random_picture(320, 200, 4))});
  const ToolRun run = thumbnail(archive, {"--in-place", "--size", "128"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Room for the whole image in one read: 128 x 96 pixels are 36864 bytes before compression, well
  // below 65536.
  Bytes seen(1 << 16);
  const ssize_t length = ::pread(held, seen.data(), seen.size(), 0);
  ::close(held);
  // A PNG signature alone takes 8 bytes. The check also stops the test on a failed read, whose -1
  // must not reach the cast to an unsigned size.
  ASSERT_GT(length, 8);
  seen.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(seen, read_file(output));
  EXPECT_EQ(Bytes(seen.begin() + 1, seen.begin() + 4), (Bytes{'P', 'N', 'G'}));
  EXPECT_EQ(read_rgb_png(output).width, 128);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"pics.arc", "thumb.png"}));
  // And where there is no file yet, as GNOME's thumbnailer asks.
  std::filesystem::remove(output);
  ASSERT_EQ(thumbnail(archive, {"--in-place"}).status, 0);
  EXPECT_EQ(read_rgb_png(output).height, 192);
}

TEST_F(ThumbnailCommand, InPlaceTakesOnlyARegularFile) {
  const std::string archive = archive_of({drawn_picture_record(random_picture(8, 8, 5))});
  std::filesystem::create_directory(dir.path() / "folder");
  const std::filesystem::path kept = dir.write_file("kept.png", Bytes{'k', 'e', 'p', 't'});
  std::filesystem::create_symlink(kept, dir.path() / "link.png");
  // Nothing reads from this fifo, so a plain blocking open for writing would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0600), 0);
  for (const std::string name : {"folder", "link.png", "fifo.png"}) {
    const ToolRun run = run_tool({"thumbnail", "--in-place", archive, (dir.path() / name).string()});
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << ": " << run.err;
    EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
  }
  // Writing through the link would have changed this file, its target.
  EXPECT_EQ(read_file(kept), (Bytes{'k', 'e', 'p', 't'}));
  EXPECT_EQ(dir.listing(),
            (std::vector<std::string>{"fifo.png", "folder", "kept.png", "link.png", "pics.arc"}));
}

TEST_F(ThumbnailCommand, WhatCannotBeShownLeavesNoFile) {
  struct Case {
    std::string name;
    Bytes archive;
    std::vector<std::string> options;
    int status;
    std::string message;
  };
  const RecordBytes drawn = drawn_picture_record(random_picture(4, 4, 2));
  // Status 1 goes with an archive that holds nothing to show, status 2 with a request that cannot
  // be met. Offset 13 is where the first record of a one-picture archive starts: 7 bytes, then two
  // table entries of 3 bytes, the picture's and the end's.
  const std::vector<Case> cases = {
      {"kind",
       archive_bytes(std::vector<RecordBytes>{picture_record({4, 8, 8, 0}, {})}),
       {},
       1,
       "picture 1 at offset 13 is not a picture (kind 4)"},
      {"empty picture",
       archive_bytes(std::vector<RecordBytes>{picture_record({3, 0, 8, 0}, {})}),
       {},
       1,
       "picture 1 at offset 13 has nothing to draw (width 0, height 8)"},
      {"table", Bytes{0, 0, 0, 0, 0, 0, 0, 9, 0, 0}, {}, 1, "pics.arc:"},
      {"empty file", Bytes{}, {}, 1, "pics.arc:"},
      {"index",
       archive_bytes(std::vector<RecordBytes>{drawn}),
       {"--picture", "2"},
       2,
       "no picture '2'; the pictures are 1 to 1"},
      {"picture 0",
       archive_bytes(std::vector<RecordBytes>{drawn}),
       {"--picture", "0"},
       2,
       "no picture '0'; the pictures are 1 to 1"},
      {"size",
       archive_bytes(std::vector<RecordBytes>{drawn}),
       {"--size", "0"},
       2,
       "--size takes a whole number from 1 to 4096, not '0'"},
  };
  for (const Case& c : cases) {
    const std::string archive = dir.write_file("pics.arc", c.archive).string();
    const ToolRun run = thumbnail(archive, c.options);
    EXPECT_EQ(run.status, c.status) << c.name;
    // Searches for the message instead of comparing the whole text, which also holds what the tool
    // puts before it.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name;
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"pics.arc"}) << c.name;
    // In place: no file is made, and one given is not touched.
    EXPECT_EQ(thumbnail(archive, with_in_place(c.options)).status, c.status) << c.name;
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"pics.arc"}) << c.name;
    dir.write_file("thumb.png", Bytes{'o', 'l', 'd'});
    EXPECT_EQ(thumbnail(archive, with_in_place(c.options)).status, c.status) << c.name;
    EXPECT_EQ(read_file(output), (Bytes{'o', 'l', 'd'})) << c.name;
    // The next case expects pics.arc alone in the listing, so the old thumbnail has to go.
    std::filesystem::remove(output);
  }
}

// One argument is too few and three are too many; both end with status 2. Help is a success and
// goes to the normal output, not to the messages.
TEST_F(ThumbnailCommand, AsksForArchiveAndOutput) {
  EXPECT_EQ(run_tool({"thumbnail", "pics.arc"}).status, 2);
  EXPECT_EQ(run_tool({"thumbnail", "a", "b", "c"}).status, 2);
  const ToolRun help = run_tool({"thumbnail", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, thumbnail_usage);
}

}  // namespace
}  // namespace egaview::egaarc
