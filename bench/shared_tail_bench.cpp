// egaarc list, check and sheet of archives whose records share their bytes:
// records 8 bytes apart, each a 32767 x 32767 picture whose stream runs
// through the headers after it into one 4 MiB tail of 0xFF bytes. Time in
// proportion to the file makes 16,384 such records take at most twice as
// long as 8,192 (bench/run_comparisons holds the ratio against that goal);
// decoding every stream on its own takes about four times as long, with the
// square of the record count. Items are records.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "bench/temp_archive.h"
#include "tools/egaarc/commands/egaarc_tool.h"

namespace egaview {
namespace {

constexpr std::size_t tail_bytes = 4 << 20;

// The records in file order, the tail after the last one's header.
std::vector<RecordBytes> shared_tail_records(std::int64_t count) {
  const RecordBytes header = {0x03, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00};
  std::vector<RecordBytes> records(static_cast<std::size_t>(count), header);
  records.back().insert(records.back().end(), tail_bytes, 0xFF);
  return records;
}

void run_command(benchmark::State& state, const std::vector<std::string>& command) {
  const TempArchive archive(shared_tail_records(state.range(0)));
  const std::string sheet =
      (std::filesystem::temp_directory_path() / ("egaview-bench-sheet-" + std::to_string(getpid()) + ".png"))
          .string();
  std::vector<std::string> arguments = command;
  arguments.push_back(archive.name());
  if (command.front() == "sheet") arguments.insert(arguments.end(), {"-o", sheet});
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    egaarc::CommandIo io{out, err, egaarc::ProgressDisplay::hidden};
    benchmark::DoNotOptimize(egaarc::run_egaarc(arguments, io));
  }
  std::filesystem::remove(sheet);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListSharedTail(benchmark::State& state) { run_command(state, {"list"}); }
BENCHMARK(BM_ListSharedTail)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_CheckSharedTail(benchmark::State& state) { run_command(state, {"check"}); }
BENCHMARK(BM_CheckSharedTail)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_SheetSharedTail(benchmark::State& state) { run_command(state, {"sheet"}); }
BENCHMARK(BM_SheetSharedTail)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();
