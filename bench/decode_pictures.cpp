// decode_pictures ARCHIVE COUNT: shows the first picture of ARCHIVE COUNT
// times as the viewer does (show_picture: open the file, read the record,
// decode and draw every pixel into the framebuffer, close the file), with no
// window. Run with a COUNT of 1 and of many, it gives the time per picture
// without the start-up; under callgrind, the instructions per picture.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "app/build_offset_table.h"
#include "app/offset_table.h"
#include "app/show_picture.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/services/platform.h"
#include "platform/services/run_program.h"

int main(int argc, char** argv) {
  int count = 0;
  const std::string_view count_text = argc == 3 ? argv[2] : "";
  const auto parsed = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  if (argc != 3 || parsed.ec != std::errc() || count < 1) {
    std::cerr << "usage: decode_pictures ARCHIVE COUNT\n";
    return 2;
  }
  egaview::HeadlessHost host;
  egaview::Platform platform(host, {});
  const std::string name = argv[1];
  const int status = egaview::run_program(platform, [&](egaview::Platform& p) {
    egaview::OffsetTable table;
    egaview::build_offset_table(p, name, table);
    const std::int32_t offset = table.entry(0);
    for (int i = 0; i < count; ++i) egaview::show_picture(p, name, 0, offset);
  });
  // The run-time error report went to the headless host.
  if (status != 0) std::cerr << host.output();
  return status;
}
