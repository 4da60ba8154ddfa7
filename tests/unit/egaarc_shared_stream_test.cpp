// egaarc on an archive built to make every record decode the same bytes:
// records 8 bytes apart whose pixel streams all run through the headers
// after them into one long tail of 0xFF bytes, a run count of millions of
// chunks. list, check and sheet must take time in proportion to the file,
// not to the records times the tail; a decoder that reads the tail again
// for every record, or draws each run pixel by pixel, does not finish
// within the test's time limit.
#include <gtest/gtest.h>

#include <string>

#include "archive/offset_table_layout.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/images/sheet_layout.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_png;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

constexpr int record_count = 2048;
constexpr std::size_t tail_bytes = 4 << 20;

void append_24_bits(Bytes& bytes, std::int32_t value) {
  for (int shift = 0; shift < 24; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Every record is a kind-3 picture of 32767 x 32767; its stream is the
// records after it and the tail, and needs a byte past the end of the file.
Bytes shared_stream_archive() {
  const std::int32_t first_record = archive_header_size_bytes + table_entry_size_bytes * (record_count + 1);
  const std::int32_t end_offset = first_record + 8 * record_count;
  Bytes bytes{0};
  append_24_bits(bytes, end_offset);
  bytes.insert(bytes.end(), 3, 0);
  for (int r = 0; r < record_count; ++r) append_24_bits(bytes, first_record + 8 * r);
  append_24_bits(bytes, end_offset);
  for (int r = 0; r < record_count; ++r)
    bytes.insert(bytes.end(), {0x03, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00});
  bytes.insert(bytes.end(), tail_bytes, 0xFF);
  return bytes;
}

class SharedStream : public ::testing::Test {
 protected:
  TempDir dir;
  std::string name = dir.write_file("shared.arc", shared_stream_archive()).string();
};

TEST_F(SharedStream, ListFindsEveryStreamEndingPastTheFile) {
  const ToolRun run = run_tool({"list", name});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("total: 2048 pictures, 0 ok;"), std::string::npos) << run.out;
  std::size_t past_end = 0;
  for (std::size_t at = 0; (at = run.out.find("ends past the end of the file", at)) != std::string::npos;
       ++at)
    ++past_end;
  EXPECT_EQ(past_end, std::size_t{record_count});
}

TEST_F(SharedStream, CheckReportsEveryRecord) {
  const ToolRun run = run_tool({"check", name});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("picture 2048 at offset "), std::string::npos) << run.out.substr(0, 2000);
}

TEST_F(SharedStream, SheetDrawsEveryThumbnail) {
  const std::string sheet = (dir.path() / "sheet.png").string();
  const ToolRun run = run_tool({"sheet", name, "-o", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  // 256 rows of tiles: 133 on the first page, the rest on the second.
  const SheetPages pages(record_count, 8);
  ASSERT_EQ(pages.page_count(), 2U);
  EXPECT_EQ(read_png(dir.path() / "sheet-1.png").height,
            static_cast<png_uint_32>(title_height_px + 133 * tile_height_px));
  EXPECT_EQ(read_png(dir.path() / "sheet-2.png").height,
            static_cast<png_uint_32>(title_height_px + (record_count / 8 - 133) * tile_height_px));
}

}  // namespace
}  // namespace egaview::egaarc
