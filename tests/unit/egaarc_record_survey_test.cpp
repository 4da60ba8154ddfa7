// What decoding finds out about each record: the bytes it takes and its state,
// also for records that the viewer trips over, in bounded time.
#include "tools/egaarc/record_survey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "archive/run_length_encoder.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/archive_table.h"

namespace egaview::egaarc {
namespace {

using testing::archive_of;
using testing::Bytes;
using testing::picture_record;
using testing::TempDir;

class RecordSurveyTest : public ::testing::Test {
 protected:
  // The records of an archive file holding bytes.
  std::vector<RecordSurvey> survey(const Bytes& bytes) {
    const ArchiveFile file(dir.write_file("pics.arc", bytes));
    const ArchiveTable table = read_archive_table(file);
    std::ostringstream terminal;
    ProgressLine progress(terminal, ProgressDisplay::hidden, "reading");
    return survey_records(file, table, progress);
  }

  TempDir dir;
};

TEST_F(RecordSurveyTest, RecordsTakeTheirHeaderAndTheirDecodedStream) {
  const std::vector<RecordSurvey> records = survey(archive_of({
      picture_record(3, 8, 2, testing::worked_example_stream),
      // 1, 2, 2 and a run count of 0, 2, 2 and 0 again: five pixels in three
      // bytes; the fourth byte is not part of the stream.
      picture_record(3, 5, 1, {0x12, 0x20, 0x20, 0x77}),
      picture_record(7, 99, 99, {0x55}),
  }));
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0].length_bytes, 16);
  EXPECT_EQ(record_state_text(records[0]), "ok");
  EXPECT_EQ(records[1].length_bytes, 8 + 3);
  EXPECT_EQ(records[1].header.width, 5);
  EXPECT_EQ(records[2].length_bytes, 8);
  EXPECT_EQ(record_state_text(records[2]), "not a picture (kind 7)");
}

TEST_F(RecordSurveyTest, StatesNameWhatTheViewerDoesWithARecord) {
  const auto stream_of = [](int pixels, std::uint8_t code) {
    return encode_pixel_stream(Bytes(static_cast<std::size_t>(pixels), code));
  };
  const struct {
    std::string name;
    Bytes record;
    std::string state;
  } cases[] = {
      {"full screen", picture_record(3, 320, 200, stream_of(64000, 0)), "ok"},
      {"wider than the screen", picture_record(3, 321, 1, stream_of(321, 4)), "cut to the screen"},
      {"taller than the screen", picture_record(3, 1, 201, stream_of(201, 4)), "cut to the screen"},
      {"width 0", picture_record(3, 0, 5, {0x12}), "nothing to draw"},
      {"negative height", picture_record(3, 5, -1, {0x12}), "nothing to draw"},
      {"negative kind", picture_record(-2, 5, 5, {}), "not a picture (kind -2)"},
      {"stream past the end", picture_record(3, 8, 2, {0x44, 0x04}), "ends past the end of the file"},
      {"no stream at all", picture_record(3, 1, 1, {}), "ends past the end of the file"},
  };
  for (const auto& c : cases) {
    const std::vector<RecordSurvey> records = survey(archive_of({c.record}));
    ASSERT_EQ(records.size(), 1U) << c.name;
    EXPECT_EQ(record_state_text(records[0]), c.state) << c.name;
    // Without pixels a record is its header; otherwise all of it lies in the file.
    EXPECT_EQ(records[0].length_bytes, records[0].has_pixels() ? std::ssize(c.record) : 8) << c.name;
  }
}

TEST_F(RecordSurveyTest, RecordsAtOrPastTheEndOfTheFile) {
  // End offset 255; picture 0 at offset 16, cut after its width; picture 1 at
  // offset 500, past the end of the file.
  const Bytes bytes = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                       0xF4, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00};
  const std::vector<RecordSurvey> records = survey(bytes);
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].end, RecordEnd::header_past_file_end);
  EXPECT_EQ(records[0].length_bytes, 4);
  EXPECT_EQ(records[0].header.width, 8);
  EXPECT_EQ(records[0].header.height, 0);
  EXPECT_EQ(record_state_text(records[0]), "ends past the end of the file");
  EXPECT_EQ(records[1].end, RecordEnd::header_past_file_end);
  EXPECT_EQ(records[1].length_bytes, 0);
  EXPECT_EQ(record_state_text(records[1]), "not a picture (kind 0)");
}

// Past the end of the file the viewer reads zeros for as long as the picture
// lasts; the survey stops at the end instead.
TEST_F(RecordSurveyTest, HugePicturesInSmallFilesEndAtTheEndOfTheFile) {
  const std::vector<RecordSurvey> records = survey(archive_of({
      picture_record(3, 32767, 32767, {0x11, 0xFF, 0xFF, 0x00}),
      picture_record(3, 32767, 32767, {}),
  }));
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].end, RecordEnd::stream_past_file_end);
  EXPECT_EQ(records[0].length_bytes, 8 + 4 + 8);  // the second record's bytes follow it
  EXPECT_EQ(records[1].end, RecordEnd::stream_past_file_end);
}

TEST_F(RecordSurveyTest, EntriesOfTheSameOffsetShareTheirSurvey) {
  Bytes bytes =
      archive_of({picture_record(3, 8, 2, testing::worked_example_stream), picture_record(3, 2, 1, {0x12})});
  bytes[10] = bytes[7];  // entry 1 = entry 0
  const std::vector<RecordSurvey> records = survey(bytes);
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1].offset, records[0].offset);
  EXPECT_EQ(records[1].length_bytes, 16);
}

}  // namespace
}  // namespace egaview::egaarc
