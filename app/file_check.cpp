/*
 * Tests the archive by its length and, when it is missing or empty, reports that and ends the
 * program after a key.
 */
#include "app/file_check.h"

#include <string>

namespace egaview {

void check_archive_file(Platform& platform, std::string_view name) {
  if (file_exists(platform, name)) return;
  platform.print_line("File [" + std::string(name) + "] does not exist.");
  platform.print_line("Press any key to continue . . . ");
  // Set before the wait, during which the input may end.
  platform.set_end_of_input_status(ExitStatus::missing_file);
  while (platform.poll_key().empty()) {
  }
  platform.end_program(ExitStatus::missing_file);
}

bool file_exists(Platform& platform, std::string_view name) {
  if (name.empty()) return false;
  Files& files = platform.files();
  const FileNumber file = files.free_file_number();
  files.open_binary(name, file);
  const std::int32_t length = files.file_length(file);
  files.close_file(file);
  // A missing file opens as an empty one, so this test covers both cases.
  return length != 0;
}

}  // namespace egaview
