// Fuzzes build_offset_table on whole archive files: the table it builds, or
// the run-time error it raises, must be what the layout of the bytes says.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/build_offset_table.h"
#include "fuzz/fuzz_archive_file.h"
#include "fuzz/fuzz_check.h"
#include "platform/hosts/headless/headless_host.h"

namespace {

using egaview::ErrorCode;

struct TableOutcome {
  std::optional<ErrorCode> error;
  std::vector<std::int32_t> entries;

  bool operator==(const TableOutcome&) const = default;
};

// The table read straight from the bytes: the end offset at offset 1, the
// entries from offset 7 up to the first equal to it, missing bytes zero.
TableOutcome table_from_layout(std::span<const std::uint8_t> bytes) {
  const auto byte_at = [&](std::size_t offset) -> std::int32_t {
    return offset < bytes.size() ? bytes[offset] : 0;
  };
  const auto value_at = [&](std::size_t offset) {
    return byte_at(offset) | byte_at(offset + 1) << 8 | byte_at(offset + 2) << 16;
  };
  const std::int32_t end_offset = value_at(1);
  if (end_offset == 0) return {ErrorCode::subscript_out_of_range, {}};
  std::vector<std::int32_t> entries;
  for (std::size_t offset = 7;; offset += 3) {
    const std::int32_t entry = value_at(offset);
    if (entry == end_offset) break;
    // Also ends a table that never closes: past the end every entry is 0.
    if (entries.size() == egaview::max_table_entries) return {ErrorCode::subscript_out_of_range, {}};
    entries.push_back(entry);
  }
  if (entries.empty()) return {ErrorCode::subscript_out_of_range, {}};
  return {std::nullopt, entries};
}

TableOutcome table_from_viewer(egaview::Platform& platform, const std::string& name) {
  egaview::OffsetTable table;
  table.dimension_table(0, 0);
  try {
    egaview::build_offset_table(platform, name, table);
  } catch (const egaview::RuntimeError& error) {
    return {error.code, {}};
  }
  egaview::fuzzing::require(table.table_lower_bound() == 0, "the table starts at 0");
  egaview::fuzzing::require(platform.files().free_file_number() == 1, "the archive file is closed again");
  std::vector<std::int32_t> entries;
  for (int index = 0; index <= table.table_upper_bound(); ++index) {
    entries.push_back(table.entry(static_cast<std::int16_t>(index)));
  }
  return {std::nullopt, entries};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const egaview::fuzzing::FuzzArchiveFile archive;
  const std::span<const std::uint8_t> bytes(data, size);
  archive.write(bytes);
  egaview::HeadlessHost host;
  egaview::Platform platform(host, {});
  egaview::fuzzing::require(table_from_viewer(platform, archive.name()) == table_from_layout(bytes),
                            "the table is the one the bytes lay out");
  return 0;
}
