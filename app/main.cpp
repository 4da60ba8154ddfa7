// egaview [--terminal | --window] [--path] ARCHIVE: shows the pictures of a
// 16-colour EGA picture archive.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_viewer.h"
#include "platform/hosts/linux/linux_host.h"
#include "platform/services/run_program.h"

namespace {

// A file that is not an archive at all (a PNG, a text) ends in the report
// for a table that cannot be read, which does not say why. Once the viewer
// has ended and the terminal is restored, a user at a terminal is told
// where to look; the viewer's own screens stay as they were.
void explain_unreadable_table(const std::vector<std::string>& arguments) {
  if (!isatty(STDERR_FILENO)) return;
  std::string name;
  for (const std::string& argument : arguments) name += (name.empty() ? "" : " ") + argument;
  // A name's control characters must not reach the terminal as commands.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  const std::string line = "egaview: " + name + " does not look like a picture archive; \"egaarc check " +
                           name + "\" tells why.\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const egaview::ScreenChoice screen_choice = egaview::take_screen_option(arguments);
  const egaview::NameRules name_rules = egaview::take_path_option(arguments);
  int exit_status = 0;
  {
    egaview::LinuxHost host(screen_choice);
    egaview::Platform platform(host, arguments, name_rules);
    exit_status = egaview::run_program(platform, egaview::run_viewer);
  }
  if (exit_status == static_cast<int>(egaview::ErrorCode::subscript_out_of_range)) {
    explain_unreadable_table(arguments);
  }
  return exit_status;
}
