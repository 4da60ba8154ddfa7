// The format's readers of the archive header, the offset table and the
// record header, over bytes in memory.
#include "archive/offset_table_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "archive/memory_byte_source.h"
#include "archive/picture_header.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::Bytes;
using testing::table_file;

// Checks the table scan and the record header reader on small byte vectors. scan_of takes the end
// offset from the file's header, then runs scan_offset_table over a second source that starts at
// the first entry, and Scanned keeps the scan's result beside the entries handed to the callback.
// The tests compare both, so an entry that is counted but not reported shows up as a difference.
struct Scanned {
  TableScan scan;
  std::vector<std::int32_t> entries;
};

Scanned scan_of(const Bytes& file, std::int64_t entry_limit) {
  MemoryByteSource header(file);
  TableValueBytes skipped{};
  // Reads the bytes ahead of the end offset only to move the source on; they must fit in the
  // scratch array, since first() may not ask for more than the span holds.
  header.next_bytes(std::span(skipped).first(end_offset_file_offset));
  const std::int32_t end_offset = read_24_bit_value(header);
  // The clamp keeps subspan within its precondition when the file ends before the first entry: a
  // file of 2 bytes gives an empty table.
  const std::span<const std::uint8_t> table =
      std::span(file).subspan(std::min<std::size_t>(file.size(), first_entry_file_offset));
  MemoryByteSource entries(table);
  Scanned scanned;
  scanned.scan = scan_offset_table(end_offset, entries, entry_limit,
                                   [&](std::int32_t entry) { scanned.entries.push_back(entry); });
  return scanned;
}

TEST(OffsetTableScan, StopsAtTheFirstEntryEqualToTheEndOffset) {
  const Scanned scanned = scan_of(testing::worked_example_archive, 100);
  EXPECT_EQ(scanned.scan.end_offset, 29);
  EXPECT_EQ(scanned.scan.end, TableEnd::closing_entry);
  EXPECT_EQ(scanned.scan.entries_read, 2);
  EXPECT_EQ(scanned.scan.picture_count(), 1);
  // Two entries of 3 bytes from offset 7 end at 13, which is also the one picture's entry; the
  // closing 29 is counted as read but not handed on.
  EXPECT_EQ(scanned.scan.stop_file_offset(), 13);
  EXPECT_EQ(scanned.entries, (std::vector<std::int32_t>{13}));
}

TEST(OffsetTableScan, TellsWhereAndWhyItStops) {
  struct Case {
    const char* what;
    Bytes file;
    std::int64_t entry_limit;
    TableEnd end;
    std::int64_t entries_read;
    std::int64_t picture_count;
    std::vector<std::int32_t> entries;
  };
  // Where the limit and the closing entry fall together, the closing entry wins: {8, 40} with
  // limit 2 reads both and counts 1 picture, while {8, 9, 40} stops after 2 without seeing the 40.
  const Case cases[] = {
      {"entries need not ascend",
       table_file(40, {30, 20, 30, 40, 50}),
       100,
       TableEnd::closing_entry,
       4,
       3,
       {30, 20, 30}},
      {"the first entry closes it", table_file(40, {40}), 100, TableEnd::closing_entry, 1, 0, {}},
      {"an end offset of 0 reads no entry", table_file(0, {0, 5}), 100, TableEnd::end_offset_zero, 0, 0, {}},
      {"past the end entries read as 0", table_file(40, {8}), 3, TableEnd::entry_limit, 3, 3, {8, 0, 0}},
      {"the limit comes before the closing entry",
       table_file(40, {8, 9, 40}),
       2,
       TableEnd::entry_limit,
       2,
       2,
       {8, 9}},
      {"the closing entry at the limit closes it",
       table_file(40, {8, 40}),
       2,
       TableEnd::closing_entry,
       2,
       1,
       {8}},
      {"a cut header", Bytes{0x00, 0x05}, 100, TableEnd::entry_limit, 100, 100,
       std::vector<std::int32_t>(100)},
  };
  for (const Case& c : cases) {
    const Scanned scanned = scan_of(c.file, c.entry_limit);
    EXPECT_EQ(scanned.scan.end, c.end) << c.what;
    EXPECT_EQ(scanned.scan.entries_read, c.entries_read) << c.what;
    EXPECT_EQ(scanned.scan.picture_count(), c.picture_count) << c.what;
    EXPECT_EQ(scanned.scan.stop_file_offset(), 7 + 3 * c.entries_read) << c.what;
    EXPECT_EQ(scanned.entries, c.entries) << c.what;
  }
}

// The first value would come out as -1 if it were sign-extended; the second has three different
// bytes, so a swapped order would show.
TEST(OffsetTableScan, ValuesAreUnsignedLittleEndian24Bits) {
  EXPECT_EQ(value_from_24_bits(TableValueBytes{0xFF, 0xFF, 0xFF}), 16'777'215);
  EXPECT_EQ(value_from_24_bits(TableValueBytes{0x01, 0x02, 0x03}), 0x030201);
}

TEST(PictureHeaderReader, ReadsFourLittleEndianSignedWordsInOrder) {
  const Bytes record = {0x03, 0x00, 0x08, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x44};
  MemoryByteSource source(record);
  const PictureHeader header = read_picture_header(source);
  EXPECT_EQ(header.kind, 3);
  EXPECT_EQ(header.width, 8);
  EXPECT_EQ(header.height, 2);
  EXPECT_EQ(header.fourth_word, -1);
  EXPECT_EQ(source.next_byte(), 0x44);  // the stream starts right after the header
}

TEST(PictureHeaderReader, BytesPastTheEndReadAsZero) {
  // The third byte is half a word: its missing high byte reads as 0, which makes the width 0x0040.
  const Bytes cut = {0x03, 0x00, 0x40};
  MemoryByteSource source(cut);
  const PictureHeader header = read_picture_header(source);
  EXPECT_EQ(header.kind, 3);
  EXPECT_EQ(header.width, 0x40);
  EXPECT_EQ(header.height, 0);
  EXPECT_EQ(header.fourth_word, 0);
  EXPECT_EQ(source.next_byte(), 0);
}

}  // namespace
}  // namespace egaview
