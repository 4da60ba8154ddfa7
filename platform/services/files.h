// Numbered files on the host file system.
//
// Files are named by a file number 1-255. The archive is only ever read: a
// file is opened read-only, and a name that names no file in an existing
// directory opens as an empty file (length 0, every read gives zeros)
// without anything being created. Every failure is a run-time error; each
// operation takes its caller's source location for the error report.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

namespace egaview {

using FileNumber = std::int16_t;

// How the name the program was started with stands for a file.
enum class NameRules {
  // DOS's: the refusals of name_refusal and the look-up of resolve_name
  // (file_name_mapping.h), in the spelling typed.
  dos_name,
  // A path of the host as it is, as a desktop hands a file over.
  host_path,
};

inline constexpr FileNumber max_file_number = 255;

class Files {
 public:
  Files();
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // The name the program was started with, as the program has it (its
  // command tail, upper-cased) and as it was typed: from now on open_binary
  // of program_name opens typed_name under the rules. Under the DOS rules of
  // two files whose names differ only in case the one the user typed opens;
  // a host path opens as it is, whatever its characters and length.
  void name_as_typed(std::string program_name, std::string typed_name, NameRules rules);

  // The lowest number that names no open file; max_file_number + 1, which
  // open_binary refuses, when every number is open. Never fails.
  FileNumber free_file_number() const;

  // Opens the named file under the number, its position at 0. The name is
  // matched without regard to case, component by component; trailing blanks
  // are ignored for the match. Errors: 52 for an empty name or a number
  // outside 1-255, 55 when the number is open, 64 for a refused character or
  // a name over 129 characters, 76 for a missing directory, 75 for a
  // directory, FIFO, socket or device, and the host's errors mapped by
  // error_code_for_errno (host_error_codes.h).
  void open_binary(std::string_view name, FileNumber number,
                   std::source_location where = std::source_location::current());

  // The file's length in bytes; the position is unchanged. 52 when not open.
  std::int32_t file_length(FileNumber number, std::source_location where = std::source_location::current());

  // Fills buffer from the 1-based position, or from the current position
  // when none is given, and advances the position by the buffer's size.
  // Bytes at and past the end of the file read as zeros. 63 for a position
  // below 1, 52 when not open.
  void read_bytes(FileNumber number, std::optional<std::int32_t> position, std::span<std::uint8_t> buffer,
                  std::source_location where = std::source_location::current()) {
    // The decoder reads its stream one byte per call and the table an entry
    // per call: bytes inside the buffer of the file read last are copied
    // here, with no call.
    if (!position && number == next_read_.number && next_read_.next != nullptr &&
        buffer.size() <= static_cast<std::size_t>(next_read_.end - next_read_.next)) {
      std::copy_n(next_read_.next, buffer.size(), buffer.begin());
      next_read_.next += buffer.size();
      return;
    }
    read_bytes_through_buffer(number, position, buffer, where);
  }

  // The next read starts at byte position - 1, also beyond the end. 63 for a
  // position below 1, 52 when not open.
  void seek_position(FileNumber number, std::int32_t position,
                     std::source_location where = std::source_location::current());

  // Closes the file; a number that is not open is ignored.
  void close_file(FileNumber number);

  // Closes every open file.
  void close_all_files();

 private:
  struct OpenFile;
  // The open file of the number, its position brought up to date; 52 when
  // the number is not open.
  OpenFile& open_file(FileNumber number, std::source_location where);
  void read_bytes_through_buffer(FileNumber number, std::optional<std::int32_t> position,
                                 std::span<std::uint8_t> buffer, std::source_location where);
  // Writes the position of the file read last back into it, and forgets
  // its buffer.
  void settle_next_read();

  // The bytes of the buffer of the file read last that follow its
  // position; while next is set, that file's own position lags behind it.
  struct NextRead {
    FileNumber number = 0;
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
  };

  struct TypedName {
    std::string program_name;
    std::string typed_name;
    NameRules rules;
  };
  std::optional<TypedName> typed_name_;
  std::array<std::unique_ptr<OpenFile>, max_file_number + 1> open_files_;
  NextRead next_read_;
};

}  // namespace egaview
