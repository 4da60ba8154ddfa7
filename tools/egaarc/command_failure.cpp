/*
 * Builds the CommandFailure values that other code throws, pairing each message with its exit code
 * and putting the file's path in front where there is one.
 */
#include "tools/egaarc/command_failure.h"

#include <cstring>

namespace egaview::egaarc {

CommandFailure usage_error(const std::string& message) {
  return CommandFailure(ExitCode::usage_or_io_error, message);
}

CommandFailure file_error(const std::filesystem::path& file, const std::string& what) {
  return CommandFailure(ExitCode::usage_or_io_error, file.string() + ": " + what);
}

// The text has the same form as that of file_error; only the exit code differs.
CommandFailure file_problem(const std::filesystem::path& file, const std::string& what) {
  return CommandFailure(ExitCode::problems_found, file.string() + ": " + what);
}

CommandFailure system_file_error(const std::filesystem::path& file, const std::string& what,
                                 int error_number) {
  return file_error(file, what + ": " + std::strerror(error_number));
}

}  // namespace egaview::egaarc
