// Writing picture records and whole archives.
#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace egaview {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The end offset follows from the lengths. Seven header bytes and two entries of 3 bytes put the
// record at 13 (0x0D); its 8 header bytes and 8 stream bytes end it at 29 (0x1D). That value
// stands in bytes 1 to 3, low byte first, and again as the closing entry.
TEST(ArchiveWriter, OneRecordGivesItsTableAndTheEndOffset) {
  const Bytes stream = {0x44, 0x04, 0x99, 0x00, 0x12, 0x20, 0x3F, 0xE0};
  const std::vector<RecordBytes> records = {picture_record(PictureHeader{3, 8, 2, 0}, stream)};
  const Bytes expected = {0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00,
                          0x1D, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00,
                          0x00, 0x44, 0x04, 0x99, 0x00, 0x12, 0x20, 0x3F, 0xE0};
  EXPECT_EQ(archive_bytes(records), expected);
}

TEST(ArchiveWriter, RecordsFollowTheTableInOrder) {
  const std::vector<RecordBytes> records = {Bytes(10, 0xAA), Bytes(300, 0xBB), Bytes(1, 0xCC)};
  const Bytes archive = archive_bytes(records);
  // Seven header bytes and four entries, then 10 + 300 + 1 bytes: 330.
  ASSERT_EQ(archive.size(), 330u);
  const Bytes table(archive.begin(), archive.begin() + 19);
  // The entries are running sums of the record lengths from 19 on: 19, 29, 329 (0x149), then the
  // end offset 330 (0x14A) to close the table.
  EXPECT_EQ(table, (Bytes{0, 0x4A, 0x01, 0, 0, 0, 0, 19, 0, 0, 29, 0, 0, 0x49, 0x01, 0, 0x4A, 0x01, 0}));
  EXPECT_EQ(archive[19], 0xAA);
  EXPECT_EQ(archive[29], 0xBB);
  EXPECT_EQ(archive[329], 0xCC);
}

// Two's complement makes -2 FE FF and -1 FF FF; 320 is 0x0140, stored as 40 01.
TEST(ArchiveWriter, HeaderWordsAreLittleEndianAndSigned) {
  const Bytes body = {0x12};
  EXPECT_EQ(picture_record(PictureHeader{-2, 320, 200, -1}, body),
            (Bytes{0xFE, 0xFF, 0x40, 0x01, 0xC8, 0x00, 0xFF, 0xFF, 0x12}));
}

// A count fills two codes, so this stream is nine codes long and a zero code fills up its last
// byte. Row 1 is never plotted and keeps colour 0.
TEST(ArchiveWriter, DrawnPictureRecordIsKind3WithItsPixelStream) {
  Picture picture(3, 2);
  picture.plot_pixel(0, 0, 1);
  picture.plot_pixel(1, 0, 2);
  picture.plot_pixel(2, 0, 2);
  // Row 1 is 0 0 0: codes 1 2 2, count 0, then 0 0 and count 1.
  EXPECT_EQ(drawn_picture_record(picture),
            (Bytes{0x03, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x12, 0x20, 0x00, 0x00, 0x10}));
}

TEST(ArchiveWriter, RefusesWhatTheTableCannotHold) {
  // An empty last record would start at the end offset, 17 here, so its own entry would close the
  // table one picture early.
  EXPECT_THROW(archive_bytes(std::vector<RecordBytes>{Bytes{1}, Bytes{}}), std::invalid_argument);
  EXPECT_THROW(archive_bytes(std::vector<RecordBytes>(16385, Bytes{1})), std::length_error);
  EXPECT_NO_THROW(archive_bytes(std::vector<RecordBytes>(16384, Bytes{1})));
  // The end offset must fit 24 bits: 16,777,215 at most.
  const std::size_t table_bytes = 7 + 3 * 2;
  // 16,777,203 bytes after a table of 13 end at 16,777,216, one past the limit; one byte less just
  // fits.
  EXPECT_THROW(archive_bytes(std::vector<RecordBytes>{Bytes((1u << 24) - table_bytes, 1)}),
               std::length_error);
  EXPECT_NO_THROW(archive_bytes(std::vector<RecordBytes>{Bytes((1u << 24) - table_bytes - 1, 1)}));
}

// The same limits known from the records' count and length alone, before
// any is made, for lengths far past what memory holds.
TEST(ArchiveWriter, LengthOfAnArchiveToBeWrittenHasTheSameLimits) {
  EXPECT_EQ(archive_length_bytes(1, 16), 7 + 3 * 2 + 16);
  EXPECT_EQ(archive_length_bytes(16384, 16384), 7 + 3 * 16385 + 16384);
  EXPECT_THROW(archive_length_bytes(16385, 16385), std::length_error);
  EXPECT_EQ(archive_length_bytes(1, (1 << 24) - 7 - 3 * 2 - 1), (1 << 24) - 1);
  EXPECT_THROW(archive_length_bytes(1, (1 << 24) - 7 - 3 * 2), std::length_error);
  // 5000 records of 2 MiB are 10,485,760,000 bytes, more than 32 bits hold, so the product is
  // formed in 64 bits.
  EXPECT_THROW(archive_length_bytes(5000, std::int64_t{5000} * (2 << 20)), std::length_error);
}

}  // namespace
}  // namespace egaview
