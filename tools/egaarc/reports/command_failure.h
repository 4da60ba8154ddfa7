// How a command of egaarc ends early: an exit code and a one-line message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace egaview::egaarc {

enum class ExitCode : int {
  success = 0,
  problems_found = 1,     // the archive or an input picture has problems
  usage_or_io_error = 2,  // a wrong command line, or a file that cannot be read or written
};

// Thrown by the commands; the entry point prints "egaarc: " and the message
// on standard error and exits with the code.
class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}

  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

// A wrong command line: exit code 2.
CommandFailure usage_error(const std::string& message);

// A file that cannot be read or written, "FILE: what": exit code 2.
CommandFailure file_error(const std::filesystem::path& file, const std::string& what);

// A problem in the contents of a file, "FILE: what": exit code 1.
CommandFailure file_problem(const std::filesystem::path& file, const std::string& what);

// file_error with the text of the errno value after what.
CommandFailure system_file_error(const std::filesystem::path& file, const std::string& what,
                                 int error_number);

// Refuses to take bytes of memory for what file holds when no block of
// memory can be that large on this machine (a 32-bit one can address less
// than 2 GiB in one): a file error, exit code 2, like memory that cannot be
// had. Called before the memory is taken, with the bytes counted in 64 bits.
void refuse_unaddressable_memory(const std::filesystem::path& file, const std::string& what,
                                 std::int64_t bytes);

}  // namespace egaview::egaarc
