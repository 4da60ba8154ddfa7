// What decoding finds out about each record: the bytes it takes and its state,
// also for records that the viewer trips over, in bounded time.
#include "tools/egaarc/records/record_survey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "archive/run_length_encoder.h"
#include "tests/support/plain_stream_end.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/files/archive_table.h"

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
    file_bytes = file.size_bytes();
    return survey_records(file, table, progress);
  }

  // The state of a record of the file surveyed last, in words.
  std::string state_text(const RecordSurvey& record) const {
    return record_state_text(record, record_state(record, file_bytes));
  }

  std::int64_t file_bytes = 0;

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
  EXPECT_EQ(state_text(records[0]), "ok");
  EXPECT_EQ(records[1].length_bytes, 8 + 3);
  EXPECT_EQ(records[1].header.width, 5);
  EXPECT_EQ(records[2].length_bytes, 8);
  EXPECT_EQ(state_text(records[2]), "not a picture (kind 7)");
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
      {"width 0", picture_record(3, 0, 5, {0x12}), "nothing to draw (width 0, height 5)"},
      {"negative height", picture_record(3, 5, -1, {0x12}), "nothing to draw (width 5, height -1)"},
      {"negative kind", picture_record(-2, 5, 5, {}), "not a picture (kind -2)"},
      {"stream past the end", picture_record(3, 8, 2, {0x44, 0x04}),
       "the pixel stream ends past the end of the file"},
      {"no stream at all", picture_record(3, 1, 1, {}), "the pixel stream ends past the end of the file"},
  };
  for (const auto& c : cases) {
    const std::vector<RecordSurvey> records = survey(archive_of({c.record}));
    ASSERT_EQ(records.size(), 1U) << c.name;
    EXPECT_EQ(state_text(records[0]), c.state) << c.name;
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
  EXPECT_EQ(state_text(records[0]), "the record's header ends past the end of the file");
  EXPECT_EQ(records[1].end, RecordEnd::header_past_file_end);
  EXPECT_EQ(records[1].length_bytes, 0);
  // Not "not a picture (kind 0)": the zeros past the end are no header.
  EXPECT_EQ(state_text(records[1]), "the record starts at or past the end of the file");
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

// Records whose streams run on over the records after them and into bytes
// they share, named in any order: each record takes the bytes the plain
// decoder reads, and a stream that needs bytes past the end of the file is
// said to.
TEST_F(RecordSurveyTest, StreamsThatRunOnOverOtherRecordsEndWhereTheDecoderEndsThem) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    const auto [bytes, entries] = testing::running_on_archive(random, 1 << 20);
    const std::vector<RecordSurvey> records = survey(bytes);
    ASSERT_EQ(records.size(), entries.size()) << "seed " << seed;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const RecordSurvey& record = records[i];
      ASSERT_EQ(record.offset, entries[i]);
      // Headers written over one another leave some with nothing to draw.
      if (!record.has_pixels()) {
        EXPECT_EQ(record.length_bytes, 8);
        continue;
      }
      const std::optional<std::int64_t> stream = testing::plain_stream_length_bytes(
          record.header, std::span(bytes).subspan(static_cast<std::size_t>(record.offset) + 8));
      EXPECT_EQ(record.end, stream ? RecordEnd::in_file : RecordEnd::stream_past_file_end)
          << "seed " << seed << ", record " << i;
      EXPECT_EQ(record.length_bytes, stream ? 8 + *stream : std::ssize(bytes) - record.offset)
          << "seed " << seed << ", record " << i;
    }
  }
}

// A picture's last run is drawn whole, so its count may go on for any
// number of chunks of 255, over the record after it and far past the bytes
// its pixels would take.
TEST_F(RecordSurveyTest, ALastRunRunsOnOverTheRecordAfterIt) {
  Bytes stream = {0x11};  // codes 1 and 1 start a run of two pixels and more
  stream.insert(stream.end(), 40, 0xFF);
  stream.push_back(0x00);
  const Bytes record = picture_record(3, 2, 1, stream);
  // Two entries and the closing one; the second names a record inside the
  // run's count.
  const std::int32_t first = 7 + 3 * 3;
  const auto file_size = static_cast<std::int32_t>(first + record.size());
  Bytes bytes = testing::table_file(file_size, {first, first + 8 + 10, file_size});
  bytes.insert(bytes.end(), record.begin(), record.end());
  const std::vector<RecordSurvey> records = survey(bytes);
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].end, RecordEnd::in_file);
  EXPECT_EQ(records[0].length_bytes, 8 + 42);
  EXPECT_EQ(records[1].length_bytes, 8);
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
