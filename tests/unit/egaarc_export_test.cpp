// egaarc export: one PNG image per picture at the picture's own size, in
// names that sort, enlarged or stretched on request; other records skipped.
#include "tools/egaarc/commands/export_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/picture.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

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

// Builds small archives in a temporary folder, runs the export command on them through run_tool,
// and reads the PNG images back to compare them pixel by pixel with the pictures that went in. The
// fixture keeps the last archive's bytes beside the file, so that expected messages can quote
// offsets from its real table. Folder listings are sorted before comparison, since directory
// iteration has no fixed order. Most runs write into a subfolder, which keeps the archive itself
// out of those listings.
std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportCommand : public ::testing::Test {
 protected:
  // The file is always pics.arc, hence the "pics-" in the image names expected below. A second
  // call in one test overwrites the first archive and its remembered bytes.
  std::string archive_with(const std::vector<RecordBytes>& records) {
    archive = archive_bytes(records);
    return dir.write_file("pics.arc", archive).string();
  }

  // Entry i of the archive's offset table.
  std::string offset_of(int i) const {
    // Entries are 3 bytes each, low byte first, after 7 bytes of header. The index counts from 0
    // while messages count from 1, so picture 2 is offset_of(1), read from bytes 10 to 12.
    const auto at = static_cast<std::size_t>(7 + 3 * i);
    return std::to_string(archive[at] + 256 * archive[at + 1] + 65536 * archive[at + 2]);
  }

  TempDir dir;
  // Set by archive_with, which must run before offset_of reads the table here.
  Bytes archive;
};

TEST_F(ExportCommand, WritesEachPictureAtItsOwnSizeAndSkipsOtherKinds) {
  const Picture wide = random_picture(400, 3, 1);
  const Picture small = random_picture(5, 7, 2);
  // The two middle records are skipped for different reasons: kind 5 is no picture even though its
  // size is 1 x 1, and the other has the right kind but no width.
  const std::string name = archive_with({drawn_picture_record(wide), picture_record({5, 1, 1, 0}, {}),
                                         picture_record({3, 0, 4, 0}, {}), drawn_picture_record(small)});
  // Neither folder exists yet, so the export has to create both levels.
  const auto out = dir.path() / "new" / "dir";
  const ToolRun run = run_tool({"export", name, "-o", out.string()});
  // Skipped records make the status 1 even though the other pictures are written.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "egaarc: " + name + ": picture 2 at offset " + offset_of(1) +
                         " is not a picture (kind 5); skipped\n"
                         "egaarc: " +
                         name + ": picture 3 at offset " + offset_of(2) +
                         " has nothing to draw (width 0, height 4); skipped\n");
  const PngImage first = read_png(out / "pics-0001.png");
  EXPECT_EQ(first.bit_depth, 4);
  EXPECT_EQ(picture_of_png(first), wide);
  EXPECT_EQ(picture_of_png(read_png(out / "pics-0004.png")), small);
  // Images keep the number of their picture in the archive, so skipping 2 and 3 leaves a gap
  // instead of renumbering.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"pics-0001.png", "pics-0004.png"}));
}

TEST_F(ExportCommand, ChosenPicturesOnlyAndWrongChoicesAreUsageErrors) {
  const std::string name = archive_with({drawn_picture_record(random_picture(2, 2, 1)),
                                         drawn_picture_record(random_picture(2, 2, 2)),
                                         drawn_picture_record(random_picture(2, 2, 3))});
  const auto out = dir.path() / "out";
  const ToolRun run = run_tool({"export", "--output=" + out.string(), name, "3", "1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"pics-0001.png", "pics-0003.png"}));
  // An open range: "-2" runs from the first picture to 2, and "3-" below from 3 to the last. Each
  // goes into a fresh folder, so the listing shows that choice alone.
  ASSERT_EQ(run_tool({"export", name, "-2", "-o", (dir.path() / "first").string()}).status, 0);
  EXPECT_EQ(names_in(dir.path() / "first"), (std::vector<std::string>{"pics-0001.png", "pics-0002.png"}));
  ASSERT_EQ(run_tool({"export", name, "3-", "-o", (dir.path() / "last").string()}).status, 0);
  EXPECT_EQ(names_in(dir.path() / "last"), (std::vector<std::string>{"pics-0003.png"}));
  // The second text is the part the message must quote. For "1,,2" it is the empty piece between
  // the commas; the backward range 3-2 and the range 2-9, which passes the last picture, are
  // quoted whole.
  for (const auto& [wrong, part] : std::vector<std::pair<std::string, std::string>>{
           {"4", "4"}, {"0", "0"}, {"3-2", "3-2"}, {"1,,2", ""}, {"2-9", "2-9"}}) {
    const ToolRun refused = run_tool({"export", name, "-o", out.string(), "--", wrong});
    EXPECT_EQ(refused.status, 2) << wrong;
    EXPECT_EQ(refused.err, "egaarc: " + name + ": no picture '" + part + "'; the pictures are 1 to 3\n");
  }
}

// Several archives, each into its own NAME- prefix, the pictures picked of
// each; two of one name would mix their images and are refused first.
TEST_F(ExportCommand, SeveralArchivesEachUnderItsOwnName) {
  const Picture one = random_picture(3, 2, 1);
  const Picture two = random_picture(2, 3, 2);
  const std::string first = archive_with({drawn_picture_record(one), drawn_picture_record(two)});
  std::filesystem::create_directories(dir.path() / "b");
  // Holds the same two pictures in the opposite order, so picture 2 differs between the archives
  // and an image taken from the wrong one would show.
  const std::string second =
      dir.write_file("b/more.arc", archive_bytes(std::vector<RecordBytes>{drawn_picture_record(two),
                                                                          drawn_picture_record(one)}))
          .string();
  const auto out = dir.path() / "out";
  const ToolRun run = run_tool({"export", first, second, "2", "-o", out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"more-0002.png", "pics-0002.png"}));
  EXPECT_EQ(picture_of_png(read_png(out / "more-0002.png")), one);
  EXPECT_EQ(picture_of_png(read_png(out / "pics-0002.png")), two);

  // A missing archive among them: the others are written, the worst status.
  const ToolRun missing =
      run_tool({"export", (dir.path() / "gone.arc").string(), second, "-o", out.string(), "--force"});
  // The archive that cannot be opened sets the status, but the one after it is still exported. Its
  // more-0002.png is already there from the run before, hence --force; pics-0002.png is simply
  // left over from that run.
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"more-0001.png", "more-0002.png", "pics-0002.png"}));

  std::filesystem::create_directories(dir.path() / "c");
  // Another folder but the same file name, so both archives would claim pics-0001.png.
  const std::string same =
      dir.write_file("c/pics.arc", archive_bytes(std::vector<RecordBytes>{drawn_picture_record(one)}))
          .string();
  const auto mixed = dir.path() / "mixed";
  const ToolRun refused = run_tool({"export", first, same, "-o", mixed.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "egaarc: export: " + first + " and " + same +
                " would both write pics-*.png into one folder; export them into folders of their own\n");
  // The clash is found before any output: not even the folder has been created.
  EXPECT_FALSE(std::filesystem::exists(mixed));
}

TEST_F(ExportCommand, ScaleEnlargesEveryPixelAndAspectStretchesTheRows) {
  const Picture picture = random_picture(4, 10, 7);
  const std::string name = archive_with({drawn_picture_record(picture)});
  ASSERT_EQ(run_tool({"export", name, "-o", (dir.path() / "s").string(), "--scale", "3"}).status, 0);
  ASSERT_EQ(run_tool({"export", name, "-o", (dir.path() / "a").string(), "--aspect", "--scale=2"}).status, 0);
  const PngImage scaled = read_png(dir.path() / "s" / "pics-0001.png");
  const PngImage stretched = read_png(dir.path() / "a" / "pics-0001.png");
  ASSERT_EQ(scaled.width, 12U);
  ASSERT_EQ(scaled.height, 30U);
  ASSERT_EQ(stretched.width, 8U);
  ASSERT_EQ(stretched.height, 24U);  // 10 rows x 2 x 1.2
  // Only the plain enlargement carries a pixels-per-unit entry; in the stretched image the
  // correction is already in the rows themselves.
  EXPECT_TRUE(scaled.pixels_per_unit.has_value());
  EXPECT_FALSE(stretched.pixels_per_unit.has_value());
  const Picture scaled_picture = picture_of_png(scaled);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(scaled_picture.pixel(x, y), picture.pixel(x / 3, y / 3)) << x << "," << y;
  }
  // Image row r shows picture row r * 10 / 24.
  const Picture stretched_picture = picture_of_png(stretched);
  // The integer division spreads the extra rows: image rows 0 to 2 give picture row 0, rows 3 and
  // 4 give row 1, and row 5 starts row 2.
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(stretched_picture.pixel(x, y), picture.pixel(x / 2, y * 10 / 24)) << y;
  }
}

TEST_F(ExportCommand, StreamPastTheEndOfTheFileIsDrawnOnFromZeroBytes) {
  // 1, then 5 5 whose run count takes the last nibble 3 and a zero nibble
  // from past the end: 48 more pixels of colour 5; then zeros: colour 0.
  const std::string name = archive_with({picture_record({3, 10, 6, 0}, Bytes{0x15, 0x53})});
  const ToolRun run = run_tool({"export", name, "-o", dir.path().string()});
  // The image is written in full, yet the status is 1 because the archive has a problem.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "egaarc: " + name +
                         ": picture 1 at offset 13: the pixel stream ends past the end of the file; drawn on "
                         "from zero bytes, as the viewer draws it\n");
  const Picture picture = picture_of_png(read_png(dir.path() / "pics-0001.png"));
  // Pixel 0 has colour 1; the two literal 5s and the run of 3 x 16 + 0 = 48 fill pixels 1 to 50;
  // the last nine, 51 to 59, are colour 0.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(picture.pixel(i % 10, i / 10), i == 0 ? 1 : i < 51 ? 5 : 0) << i;
}

TEST_F(ExportCommand, NamesGetAFifthDigitOnceThereAre10000Pictures) {
  std::vector<RecordBytes> records(10000, drawn_picture_record(random_picture(1, 1, 1)));
  const std::string name = archive_with(records);
  // The number of digits follows the archive's picture count, not the pictures chosen, so picture
  // 7 also gets five digits and the names still sort in order.
  ASSERT_EQ(run_tool({"export", name, "-o", (dir.path() / "out").string(), "10000", "7"}).status, 0);
  EXPECT_EQ(names_in(dir.path() / "out"), (std::vector<std::string>{"pics-00007.png", "pics-10000.png"}));
}

TEST_F(ExportCommand, WidestPictureIsStreamedRowByRow) {
  // 32767 x 3 pixels of colour 2: one run of chunks of 255.
  RecordBytes record = drawn_picture_record([] {
    // 32767 is the largest width a signed 16-bit header word can hold.
    Picture picture(32767, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 32767; ++x) picture.plot_pixel(x, y, 2);
    return picture;
  }());
  const std::string name = archive_with({record});
  ASSERT_EQ(run_tool({"export", name, "-o", dir.path().string()}).status, 0);
  const PngImage image = read_png(dir.path() / "pics-0001.png");
  EXPECT_EQ(image.width, 32767U);
  // One index per pixel, 98301 in all. The width is odd, so at 4 bits a pixel each PNG row ends
  // with half a byte of padding, which must not turn up among the pixels.
  EXPECT_EQ(image.indices, Bytes(32767 * 3, 2));
}

}  // namespace
}  // namespace egaview::egaarc
