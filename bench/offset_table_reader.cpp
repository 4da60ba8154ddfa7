// offset_table_reader ARCHIVE: builds the offset table of ARCHIVE as the
// viewer does at start-up, and nothing else, then prints the number of
// pictures. It links no window system, so that its time is that of the
// process and the table; compared with cat reading the same file.
#include <iostream>
#include <string>

#include "app/build_offset_table.h"
#include "app/offset_table.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/services/platform.h"
#include "platform/services/run_program.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: offset_table_reader ARCHIVE\n";
    return 2;
  }
  egaview::HeadlessHost host;
  egaview::Platform platform(host, {});
  const std::string name = argv[1];
  egaview::OffsetTable table;
  const int status = egaview::run_program(
      platform, [&](egaview::Platform& p) { egaview::build_offset_table(p, name, table); });
  // The run-time error report went to the headless host.
  if (status != 0) {
    std::cerr << host.output();
    return status;
  }
  std::cout << table.table_upper_bound() - table.table_lower_bound() + 1 << "\n";
  return 0;
}
