// The viewer in a web page: the page runs it once for each archive it is
// given, the archive file already in the module's in-memory file system.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "app/run_viewer.h"
#include "platform/hosts/web/served_name.h"
#include "platform/hosts/web/web_host.h"
#include "platform/services/run_program.h"

// archive_name is the command line's one argument; "" stands for none.
// Returns the exit status once the run has ended.
extern "C" EMSCRIPTEN_KEEPALIVE int egaview_run(const char* archive_name) {
  egaview::WebHost host;
  std::vector<std::string> arguments;
  if (*archive_name != '\0') arguments.emplace_back(archive_name);
  egaview::Platform platform(host, std::move(arguments));
  return egaview::run_program(platform, egaview::run_viewer);
}

// The name the page fetches for the archive it is given as archive_name
// (served_name.h); "" for a name the viewer refuses. The text stays valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* egaview_served_name(const char* archive_name) {
  static std::string served;
  served = egaview::served_name(archive_name).value_or("");
  return served.c_str();
}
