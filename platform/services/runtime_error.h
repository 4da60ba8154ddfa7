// Run-time errors: the numbered failures of the platform services.
//
// A failing platform operation never returns. It throws RuntimeError, which
// nothing in the viewer catches: the entry point hands it to
// Platform::report_runtime_error (platform.h), which prints the report and
// ends the program with the error number as its exit status.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace egaview {

// The error numbers are those the original run-time printed messages for.
enum class ErrorCode : std::uint8_t {
  illegal_function_call = 5,
  out_of_memory = 7,
  subscript_out_of_range = 9,
  device_fault = 25,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  device_io_error = 57,
  bad_record_number = 63,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};

// The fixed message of a code, e.g. "Subscript out of range".
std::string_view error_message(ErrorCode code);

struct RuntimeError {
  ErrorCode code;
  // The call that failed: the platform operations take the caller's location
  // as a defaulted argument, so this names the viewer's own source line.
  std::source_location where;
};

// Throws RuntimeError{code, where}.
[[noreturn]] void raise_runtime_error(ErrorCode code, std::source_location where);

// The 8-character module name of the report: the upper-cased base name of the
// source file without its extension, cut or padded with blanks to 8.
std::string error_module_name(const std::source_location& where);

// The report's address "SSSS:OOOO": a segment derived from the module's file
// name and the line number as offset, both in upper-case hexadecimal. It is
// the same for the same call site on every run.
std::string error_address(const std::source_location& where);

}  // namespace egaview
