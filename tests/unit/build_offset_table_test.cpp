// Reading the archive's offset table through the file services.
#include "app/build_offset_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosts/headless/headless_host.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using testing::Bytes;
using testing::table_file;
using testing::TempDir;
using testing::worked_example_archive;

// Both bounds are inclusive, so comparing the result with a list checks the number of entries as
// well as their order.
std::vector<std::int32_t> entries_of(const OffsetTable& table) {
  std::vector<std::int32_t> entries;
  for (int i = table.table_lower_bound(); i <= table.table_upper_bound(); ++i) {
    entries.push_back(table.entry(static_cast<std::int16_t>(i)));
  }
  return entries;
}

class BuildOffsetTable : public ::testing::Test {
 protected:
  // Builds the table of a file holding bytes into table.
  void build(const Bytes& bytes) {
    const std::string name = dir.write_file("pics.arc", bytes).string();
    // The table is dimensioned anew before each build, because a test may build several archives
    // into the same table.
    table.dimension_table(0, 0);
    build_offset_table(platform, name, table);
  }

  // Only a RuntimeError becomes a return value; nullopt means the build went through, and an
  // exception of another type still fails the test.
  std::optional<RuntimeError> build_error(const Bytes& bytes) {
    try {
      build(bytes);
    } catch (const RuntimeError& error) {
      return error;
    }
    return std::nullopt;
  }

  TempDir dir;
  // Must stay above platform: members are initialised in the order declared, and platform is given
  // this host.
  HeadlessHost host;
  Platform platform{host, {}};
  OffsetTable table;
};

TEST_F(BuildOffsetTable, OnePictureArchiveGivesOneEntryAndClosesTheFile) {
  build(worked_example_archive);
  EXPECT_EQ(table.table_lower_bound(), 0);
  EXPECT_EQ(table.table_upper_bound(), 0);
  EXPECT_EQ(table.entry(0), 13);
  // File number 1 is free again only if the build closed the file it had opened.
  EXPECT_EQ(platform.files().free_file_number(), 1);
}

TEST_F(BuildOffsetTable, HeaderBytesOutsideTheEndOffsetAreIgnored) {
  Bytes bytes = worked_example_archive;
  // The end offset is bytes 1 to 3, and the bytes changed here lie on both sides of it. If byte 4
  // were read as a fourth byte, the end offset would be 0x1D00001D and the closing entry 29 would
  // no longer match.
  bytes[0] = 0xFF;
  bytes[4] = 0x1D;
  bytes[5] = 0xAB;
  bytes[6] = 0xFF;
  build(bytes);
  EXPECT_EQ(entries_of(table), std::vector<std::int32_t>{13});
}

TEST_F(BuildOffsetTable, EntriesAreStoredInFileOrderUnchanged) {
  // Descending, repeated, past the end of the file, and the largest 24-bit value.
  const std::vector<std::int32_t> entries = {900, 40, 40, 40, 16777215, 0, 5000};
  std::vector<std::int32_t> with_closing = entries;
  with_closing.push_back(77);
  with_closing.push_back(1234);  // after the closing entry: never read
  // The end offset 77 equals none of the seven entries before it, so only the eighth closes the
  // table. The 0 among them is an ordinary entry here.
  build(table_file(77, with_closing));
  EXPECT_EQ(entries_of(table), entries);
}

TEST_F(BuildOffsetTable, FileEndingInsideTheClosingEntryStillClosesTheTable) {
  // The closing entry's bytes 00 00 after 1D are cut off and read as zeros.
  build(Bytes(worked_example_archive.begin(), worked_example_archive.begin() + 11));
  // Eleven bytes are the 7 of the header, the 3 of entry 13 and the first of the closing entry; 1D
  // with two zeros is still 29.
  EXPECT_EQ(entries_of(table), std::vector<std::int32_t>{13});
}

TEST_F(BuildOffsetTable, HoldsTheMost16384Pictures) {
  std::vector<std::int32_t> entries(16384, 100);
  entries.push_back(99);
  build(table_file(99, entries));
  // Indexes start at 0, so 16,384 pictures end at index 16383; the closing 99 takes no place in
  // the table.
  EXPECT_EQ(table.table_upper_bound(), 16383);
  EXPECT_EQ(table.entry(16383), 100);
}

TEST_F(BuildOffsetTable, TablesItCannotHoldAreSubscriptOutOfRange) {
  const struct {
    std::string name;
    Bytes bytes;
  } cases[] = {
      {"end offset 0", table_file(0, {13, 0})},
      {"a file of one byte", {0x2A}},
      {"no pictures", table_file(29, {29, 13})},
      {"16,385 pictures",
       [] {
         // One picture more than the table holds, but properly closed by 99, so it is the number
         // of pictures that fails and not a missing end.
         std::vector<std::int32_t> entries(16385, 100);
         entries.push_back(99);
         return table_file(99, entries);
       }()},
      {"no closing entry before the end of the file", table_file(29, {13, 14, 15})},
      {"no closing entry in more entries than the table can hold",
       table_file(99, std::vector<std::int32_t>(20000, 5))},
  };
  for (const auto& c : cases) {
    const auto error = build_error(c.bytes);
    // The assertion stops the test here, since the next lines read the error's fields.
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->code, ErrorCode::subscript_out_of_range) << c.name;
    // The module is compared too, so the same error code raised from another module does not pass.
    EXPECT_EQ(error_module_name(error->where), "BUILD_OF") << c.name;
  }
}

}  // namespace
}  // namespace egaview
