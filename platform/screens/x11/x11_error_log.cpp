/*
 * Turns X protocol errors into readable lines on standard error. The report method remembers which
 * kinds it has told, and has describe build the text from the core error names and the extensions
 * the log was constructed with.
 */
#include "platform/screens/x11/x11_error_log.h"

#include <unistd.h>

#include <array>
#include <cstdio>

namespace egaview {

namespace {

// The core protocol's errors, by code.
constexpr std::array<std::string_view, 18> core_error_names = {
    "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
    "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
    "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
};

}  // namespace

std::string X11ErrorLog::describe(const xcb_generic_error_t& error) const {
  // Code 3 gives BadWindow; 0, or a code past the table such as 128, gets the general wording.
  std::string name = error.error_code < core_error_names.size() && error.error_code != 0
                         ? std::string(core_error_names[error.error_code])
                         : "an extension's error";
  std::string request = "request " + std::to_string(error.major_code);
  for (const NamedExtension& extension : extensions_) {
    if (extension.major_opcode == error.major_code && error.major_code != 0)
      request += " (" + std::string(extension.name) + ")";
  }
  // Room for 0x, eight hex digits and the terminator: 11 of the 16 bytes.
  std::array<char, 16> resource{};
  std::snprintf(resource.data(), resource.size(), "0x%x", static_cast<unsigned>(error.resource_id));
  return "egaview: the X server reported " + name + " (error " + std::to_string(error.error_code) + ") for " +
         request + ", minor " + std::to_string(error.minor_code) + ", resource " + resource.data() +
         "; the window carries on";
}

void X11ErrorLog::report(const xcb_generic_error_t& error) {
  // The resource is not part of the key, so the same failure on another window stays silent.
  if (!told_.emplace(error.error_code, error.major_code, error.minor_code).second) return;
  const std::string line = describe(error) + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace egaview
