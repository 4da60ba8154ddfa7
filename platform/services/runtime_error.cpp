/*
 * Throws an error code together with the location of the failing call, and turns both into the
 * texts of a report. The module name and the address's segment come from the same file stem, so
 * files of equal stem in different directories share them. Only the offset then tells their calls
 * apart.
 */
#include "platform/services/runtime_error.h"

#include <cctype>
#include <cstdio>

namespace egaview {

std::string_view error_message(ErrorCode code) {
  // Without a default label a compiler can warn of an enumerator that lacks a message; a value
  // outside the enumerators reaches the last return.
  switch (code) {
    case ErrorCode::illegal_function_call: return "Illegal function call";
    case ErrorCode::out_of_memory: return "Out of memory";
    case ErrorCode::subscript_out_of_range: return "Subscript out of range";
    case ErrorCode::device_fault: return "Device fault";
    case ErrorCode::bad_file_name_or_number: return "Bad file name or number";
    case ErrorCode::file_not_found: return "File not found";
    case ErrorCode::file_already_open: return "File already open";
    case ErrorCode::device_io_error: return "Device I/O error";
    case ErrorCode::bad_record_number: return "Bad record number";
    case ErrorCode::bad_file_name: return "Bad file name";
    case ErrorCode::too_many_files: return "Too many files";
    case ErrorCode::device_unavailable: return "Device unavailable";
    case ErrorCode::permission_denied: return "Permission denied";
    case ErrorCode::disk_not_ready: return "Disk not ready";
    case ErrorCode::disk_media_error: return "Disk-media error";
    case ErrorCode::path_file_access_error: return "Path/File access error";
    case ErrorCode::path_not_found: return "Path not found";
  }
  return "Unprintable error";
}

void raise_runtime_error(ErrorCode code, std::source_location where) { throw RuntimeError{code, where}; }

namespace {

// The file's base name without directories and extension, e.g. "offset_table".
std::string_view module_stem(const std::source_location& where) {
  // The view stays valid after the return because file_name points to static storage.
  std::string_view path = where.file_name();
  if (const auto slash = path.find_last_of('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  // Cuts at the first dot, so "a.b.cpp" gives "a".
  if (const auto dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  return path;
}

}  // namespace

std::string error_module_name(const std::source_location& where) {
  constexpr std::size_t module_name_length = 8;
  std::string name(module_stem(where).substr(0, module_name_length));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Pads a short stem: "files" becomes "FILES" and three blanks, while "offset_table" was already
  // cut to "OFFSET_T".
  name.resize(module_name_length, ' ');
  return name;
}

std::string error_address(const std::source_location& where) {
  // The segment is a 16-bit FNV-1a hash of the module's stem, so it stays put
  // when other files change; the offset is the line of the call.
  std::uint32_t hash = 2166136261u;
  for (const char c : module_stem(where)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Folds the high half into the low one, so all 32 bits affect the segment.
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  const unsigned offset = where.line() & 0xFFFFu;
  // Four digits, a colon, four digits and the terminating null; the masks above keep each number
  // to four digits.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

}  // namespace egaview
