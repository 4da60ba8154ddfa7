// egaview ARCHIVE: shows the pictures of a 16-colour EGA picture archive.
#include <string>
#include <vector>

#include "app/run_viewer.h"
#include "platform/linux_host.h"
#include "platform/run_program.h"

int main(int argc, char** argv) {
  egaview::LinuxHost host;
  egaview::Platform platform(host, std::vector<std::string>(argv + 1, argv + argc));
  return egaview::run_program(platform, egaview::run_viewer);
}
