// The in-memory offset table: its bounds and the errors of dimension_table.
#include "app/offset_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/services/runtime_error.h"

namespace egaview {
namespace {

// Tests which bounds and indices the table accepts and which error it raises for the others.
// error_of runs an action and turns a thrown RuntimeError into a returned copy, or nullopt when
// nothing is thrown, so one test can check several failures in turn; exceptions of other types
// pass through it.
std::optional<RuntimeError> error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(OffsetTable, HoldsEntriesBetweenItsBoundsBothIncluded) {
  OffsetTable table;
  table.dimension_table(-2, 3);
  EXPECT_EQ(table.table_lower_bound(), -2);
  EXPECT_EQ(table.table_upper_bound(), 3);
  for (std::int16_t i = -2; i <= 3; ++i) table.set_entry(i, 1000 * i);
  EXPECT_EQ(table.entry(-2), -2000);
  EXPECT_EQ(table.entry(3), 3000);
}

TEST(OffsetTable, DimensioningDiscardsWhatItHeld) {
  OffsetTable table;
  table.dimension_table(0, 0);
  // Index 0 lies in both dimensionings, so a value kept from the first would show up after the
  // second.
  table.set_entry(0, 16777215);
  table.dimension_table(0, 1);
  EXPECT_EQ(table.entry(0), 0);
  EXPECT_EQ(table.entry(1), 0);
}

TEST(OffsetTable, HoldsUpTo16384Entries) {
  OffsetTable table;
  // Both bounds count, so 0 to 16383 makes exactly 16384 entries.
  table.dimension_table(0, 16383);
  table.set_entry(16383, 7);
  EXPECT_EQ(table.entry(16383), 7);
}

TEST(OffsetTable, BoundsOutsideItsLimitsAreSubscriptOutOfRangeAtTheCaller) {
  struct Bounds {
    std::int16_t lower;
    std::int16_t upper;
  };
  // Three pairs have the upper bound below the lower; 0 to 16384 is one entry too many, and -32768
  // to 32767 makes 65536 entries, a count that does not fit in 16 bits.
  for (const Bounds bounds :
       {Bounds{0, -1}, Bounds{0, -2}, Bounds{5, 4}, Bounds{0, 16384}, Bounds{-32768, 32767}}) {
    OffsetTable table;
    const auto error = error_of([&] { table.dimension_table(bounds.lower, bounds.upper); });
    // Ends the test here if nothing was thrown, because the lines below dereference the optional.
    ASSERT_TRUE(error.has_value()) << bounds.lower << ".." << bounds.upper;
    EXPECT_EQ(error->code, ErrorCode::subscript_out_of_range);
    // The report names the line that dimensioned the table.
    EXPECT_TRUE(std::string_view(error->where.file_name()).ends_with("offset_table_test.cpp"));
  }
}

TEST(OffsetTable, IndicesOutsideTheBoundsAreSubscriptOutOfRange) {
  OffsetTable table;
  table.dimension_table(0, 2);
  // The nearest indices outside 0 to 2, one on each side.
  for (const std::int16_t index : {-1, 3}) {
    const auto read = error_of([&] { table.entry(index); });
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->code, ErrorCode::subscript_out_of_range);
    const auto write = error_of([&] { table.set_entry(index, 1); });
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(write->code, ErrorCode::subscript_out_of_range);
  }
  // Before its first dimensioning the table has no entries at all.
  const auto empty = error_of([] { OffsetTable().entry(0); });
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->code, ErrorCode::subscript_out_of_range);
}

}  // namespace
}  // namespace egaview
