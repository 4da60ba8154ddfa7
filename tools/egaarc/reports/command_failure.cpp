/*
 * Builds the exceptions that end a command, each an exit code with a message. The builders hand
 * the exception back for the caller to throw, and those about a file put its name first by way of
 * quoted_name; refuse_unaddressable_memory is the one that throws by itself.
 */
#include "tools/egaarc/reports/command_failure.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

CommandFailure usage_error(const std::string& message) {
  return CommandFailure(ExitCode::usage_or_io_error, message);
}

CommandFailure file_error(const std::filesystem::path& file, const std::string& what) {
  return CommandFailure(ExitCode::usage_or_io_error, quoted_name(file) + ": " + what);
}

CommandFailure file_problem(const std::filesystem::path& file, const std::string& what) {
  return CommandFailure(ExitCode::problems_found, quoted_name(file) + ": " + what);
}

CommandFailure system_file_error(const std::filesystem::path& file, const std::string& what,
                                 int error_number) {
  return file_error(file, what + ": " + std::strerror(error_number));
}

void refuse_unaddressable_memory(const std::filesystem::path& file, const std::string& what,
                                 std::int64_t bytes) {
  // With a 32-bit ptrdiff_t, 2,147,483,647 bytes pass and one more is refused; with a 64-bit one
  // no count exceeds the limit.
  if (bytes > std::numeric_limits<std::ptrdiff_t>::max()) {
    throw file_error(
        file, what + " need " + std::to_string(bytes) + " bytes of memory, more than egaarc can address");
  }
}

}  // namespace egaview::egaarc
