// Pictures packed from PNG images, exported and packed again: the same
// pixels and the same archive; every stream is as short as a straightforward
// encoder's or shorter, decodes to exactly its picture, and the viewer shows
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/build_offset_table.h"
#include "app/show_picture.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "platform/hosts/headless/headless_host.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::picture_of_png;
using testing::read_file;
using testing::read_png;
using testing::run_tool;
using testing::TempDir;

// Runs of random colours whose lengths favour the edges of the run count's
// chunks (1, 2, 256, 257, 511, ...), running on across row ends.
Picture random_picture(std::mt19937& random, int width, int height) {
  // The callback is asked for a run length whenever a new run is needed. About half the draws pick
  // one of the edge lengths; the rest give a short run of 1 to 8 pixels, so long runs and rapid
  // colour changes mix in one picture.
  return testing::random_runs_picture(random, width, height, [](std::mt19937& lengths) {
    static const std::vector<int> edge_lengths = {1, 2, 3, 255, 256, 257, 258, 511, 512, 513, 766};
    return lengths() % 2 == 0 ? edge_lengths[lengths() % edge_lengths.size()]
                              : static_cast<int>(1 + lengths() % 8);
  });
}

// Lets the decoder draw into a Picture. It holds only a reference, so the Picture must outlive the
// sink, and the pixels can be read from that Picture afterwards.
struct PictureSink {
  Picture& picture;
  void plot_pixel(int x, int y, int colour) { picture.plot_pixel(x, y, colour); }
};

// Reads entry i of the archive's offset table: three bytes, lowest first, after a 7-byte header.
// Entry 2 starts at byte 7 + 3 * 2 = 13, and the bytes 0x10 0x02 0x00 there give 16 + 256 * 2 =
// 528. The table has one entry more than there are pictures.
std::int32_t table_entry(const Bytes& archive, int i) {
  const auto at = static_cast<std::size_t>(7 + 3 * i);
  return archive[at] + 256 * archive[at + 1] + 65536 * archive[at + 2];
}

TEST(RoundTrip, PackExportPackKeepsEveryPixelAndTheArchive) {
  TempDir dir;
  std::mt19937 random(16072017);
  std::vector<Picture> pictures;
  // Fixed extremes come first: a single pixel, one picture much wider than 320 x 200 and one
  // taller, and very narrow ones where a long run crosses many rows.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {320, 200}, {700, 3}, {3, 300}, {17, 9}, {256, 2}};
  for (const auto& [width, height] : sizes) pictures.push_back(random_picture(random, width, height));
  for (int i = 0; i < 20; ++i) {
    pictures.push_back(
        random_picture(random, static_cast<int>(1 + random() % 90), static_cast<int>(1 + random() % 40)));
  }

  std::vector<std::string> first_pack = {"pack", (dir.path() / "first.arc").string()};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto input = dir.path() / ("in-" + std::to_string(i) + ".png");
    testing::write_rgb_png(input, pictures[i].width(), pictures[i].height(),
                           testing::rgb_pixels_of(pictures[i]));
    first_pack.push_back(input.string());
  }
  ASSERT_EQ(run_tool(first_pack).status, 0);
  ASSERT_EQ(
      run_tool({"export", (dir.path() / "first.arc").string(), "-o", (dir.path() / "out").string()}).status,
      0);

  std::vector<std::string> second_pack = {"pack", (dir.path() / "second.arc").string()};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Exported files are numbered from 1 in four digits, so i = 8 gives 0009 and i = 9 gives 0010.
    // The two prefixes cover up to 99 pictures; there are 26 here.
    const auto exported =
        dir.path() / "out" / ("first-" + std::string(i < 9 ? "000" : "00") + std::to_string(i + 1) + ".png");
    // Compared before repacking, so a pixel lost in the first round is caught here, even if both
    // archives would then agree.
    ASSERT_EQ(picture_of_png(read_png(exported)), pictures[i]) << "picture " << i;
    second_pack.push_back(exported.string());
  }
  ASSERT_EQ(run_tool(second_pack).status, 0);
  const Bytes archive = read_file(dir.path() / "first.arc");
  EXPECT_EQ(read_file(dir.path() / "second.arc"), archive);

  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto index = static_cast<int>(i);
    // The stream begins after the record's 8-byte header and ends where the next record starts.
    // For the last picture, index + 1 reads the table's closing entry.
    const std::int32_t start = table_entry(archive, index) + 8;
    const std::int32_t end = table_entry(archive, index + 1);
    const auto stream =
        std::span(archive).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    EXPECT_LE(stream.size(), testing::straightforward_stream_bytes(pictures[i].codes())) << "picture " << i;

    Picture decoded(pictures[i].width(), pictures[i].height());
    PictureSink sink{decoded};
    MemoryByteSource source(stream);
    const PictureHeader header{3, pictures[i].width(), pictures[i].height(), 0};
    // The count returned must equal the stream's length: the decoder needs every byte, and none
    // are left over at the end.
    EXPECT_EQ(decode_pixel_stream(header, source, sink, DecodeExtent::whole_picture), std::ssize(stream));
    EXPECT_EQ(decoded, pictures[i]) << "picture " << i;
  }
}

TEST(RoundTrip, ThePackedArchiveOpensInTheViewer) {
  TempDir dir;
  std::mt19937 random(1);
  // One picture of 320 x 200, one smaller and one larger, so the viewer has to fill, pad and clip.
  const std::vector<Picture> pictures = {random_picture(random, 320, 200), random_picture(random, 50, 20),
                                         random_picture(random, 400, 250)};
  std::vector<std::string> pack = {"pack", (dir.path() / "pics.arc").string()};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto input = dir.path() / ("in-" + std::to_string(i) + ".png");
    testing::write_rgb_png(input, pictures[i].width(), pictures[i].height(),
                           testing::rgb_pixels_of(pictures[i]));
    pack.push_back(input.string());
  }
  ASSERT_EQ(run_tool(pack).status, 0);

  HeadlessHost host;
  Platform platform(host, {});
  const std::string name = (dir.path() / "pics.arc").string();
  OffsetTable table;
  build_offset_table(platform, name, table);
  // The upper bound is the last valid index, not the count: 2 for three pictures.
  ASSERT_EQ(table.table_upper_bound(), 2);
  for (std::int16_t index = 0; index <= 2; ++index) {
    show_picture(platform, name, index, table.entry(index));
    const Picture& picture = pictures[static_cast<std::size_t>(index)];
    for (int y = 0; y < screen_height_px; ++y) {
      for (int x = 0; x < screen_width_px; ++x) {
        // Pixels beyond the picture must be colour 0. The 50 x 20 picture follows a 320 x 200 one
        // on the same platform, so leftovers of the earlier picture would fail here. Of the 400 x
        // 250 picture, only the part within the screen is compared.
        const int expected = x < picture.width() && y < picture.height() ? picture.pixel(x, y) : 0;
        ASSERT_EQ(platform.framebuffer().get_pixel(x, y), expected)
            << "picture " << index << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(host.output(), "");
}

}  // namespace
}  // namespace egaview::egaarc
