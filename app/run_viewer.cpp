/*
 * Runs the start-up steps in order and hands over to the key loop, with one Viewer carrying the
 * name and the table between them.
 */
#include "app/run_viewer.h"

#include "app/build_offset_table.h"
#include "app/command_line.h"
#include "app/file_check.h"
#include "app/navigation_loop.h"
#include "app/viewer.h"

namespace egaview {

void run_viewer(Platform& platform) {
  Viewer viewer;
  viewer.file_name = platform.command_tail();
  // Comes before the file check, which would otherwise look for a file named --HELP.
  answer_information_request(platform, viewer.file_name);
  platform.use_graphics_screen_when_no_console();

  platform.print_line("Vellmoor Software Productions EGA picture viewer. Korvane. 16-jul-2017.");
  check_archive_file(platform, viewer.file_name);
  // The table is made with the bounds 0..0 first; build_offset_table sizes it.
  viewer.offset_table.dimension_table(0, 0);
  build_offset_table(platform, viewer.file_name, viewer.offset_table);
  run_navigation_loop(platform, viewer);
}

}  // namespace egaview
