// The report that ends the program after a run-time error.
#include <gtest/gtest.h>

#include "platform/hosts/headless/headless_host.h"
#include "platform/services/run_program.h"

namespace egaview {
namespace {

// Raises error 9 from a fixed line of this file and returns the report.
struct ReportRun {
  int exit_status;
  std::string expected_location;
};

ReportRun raise_subscript_error(Platform& platform) {
  std::string location;
  const int status = run_program(platform, [&](Platform&) {
    const auto where = std::source_location::current();
    location = error_module_name(where) + " at address " + error_address(where);
    raise_runtime_error(ErrorCode::subscript_out_of_range, where);
  });
  return {status, location};
}

TEST(RuntimeErrorReport, RedirectedReportIsTwoLinesAndExitsWithTheErrorNumber) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.print_line("banner");
  const ReportRun run = raise_subscript_error(platform);
  EXPECT_EQ(run.exit_status, 9);
  EXPECT_EQ(host.output(), "banner\n\nSubscript out of range in module " + run.expected_location + "\n");
  EXPECT_EQ(host.restore_count(), 1);
}

TEST(RuntimeErrorReport, AtTheConsoleItDiscardsEarlyKeysThenWaitsForOne) {
  HeadlessOptions options;
  options.redirection = Redirection{false, false};
  // Keys typed before the pause is over are thrown away; the wait takes the
  // first key after it. A script of empty polls stands in for the pause.
  std::vector<std::string> keys(3, "x");
  keys.insert(keys.end(), 40, "");
  keys.push_back("y");
  keys.push_back("z");
  HeadlessHost host(keys, options);
  Platform platform(host, {});
  const ReportRun run = raise_subscript_error(platform);
  EXPECT_EQ(run.exit_status, 9);
  EXPECT_EQ(host.output(), "\nSubscript out of range in module " + run.expected_location +
                               "\n\nHit any key to return to system\n");
  EXPECT_EQ(host.keys_left(), 1u);  // "z" was never read
}

TEST(RuntimeErrorReport, InTheGraphicsModeItAppearsInTheWindow) {
  HeadlessHost host;
  Platform platform(host, {});
  platform.set_graphics_mode();
  const ReportRun run = raise_subscript_error(platform);
  EXPECT_EQ(run.exit_status, 9);
  int lit = 0;
  for (int y = 8; y < 16; ++y)  // row 2 of the grid holds the message
    for (int x = 0; x < 320; ++x) lit += platform.framebuffer().get_pixel(x, y) == 15;
  EXPECT_GT(lit, 0);
  EXPECT_NE(host.output().find("Subscript out of range"), std::string::npos);
}

TEST(RunProgram, ProgramEndGivesItsStatus) {
  HeadlessHost host;
  Platform platform(host, {});
  EXPECT_EQ(run_program(platform, [](Platform& p) { p.end_program(ExitStatus::missing_file); }), 1);
}

}  // namespace
}  // namespace egaview
