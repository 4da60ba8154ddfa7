#include "platform/services/files.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <variant>

#include "platform/services/file_name_mapping.h"
#include "platform/services/host_error_codes.h"
#include "platform/services/read_only_file.h"
#include "platform/services/runtime_error.h"

namespace egaview {

namespace {

constexpr std::size_t read_buffer_size_bytes = 64 * 1024;

// A position is a 32-bit value, so a file shows at most this many bytes;
// offsets from here on read as zeros, and the read offset stops here.
constexpr std::int64_t offset_ceiling = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void raise_host_error(int errno_value, std::source_location where) {
  raise_runtime_error(error_code_for_errno(errno_value), where);
}

bool is_file_number(FileNumber number) { return number >= 1 && number <= max_file_number; }

// Opens the regular file at path into file; leaves file not open when
// nothing of that name exists.
void open_regular_file(const std::string& path, ReadOnlyFile& file, std::source_location where) {
  const OpenOutcome outcome = file.open(path);
  switch (outcome.problem) {
    case OpenProblem::none: return;
    case OpenProblem::not_regular_file: raise_runtime_error(ErrorCode::path_file_access_error, where);
    case OpenProblem::system_error:
      if (outcome.errno_value == ENOENT) return;
      raise_host_error(outcome.errno_value, where);
  }
}

std::int64_t offset_of_position(std::int32_t position, std::source_location where) {
  if (position < 1) raise_runtime_error(ErrorCode::bad_record_number, where);
  return std::int64_t{position} - 1;
}

}  // namespace

// An open file and the part of it that the last read brought into its buffer. Reads are
// served from the buffer; only a read outside it reads the file.
struct Files::OpenFile {
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  void read(std::span<std::uint8_t> out, std::source_location where) {
    std::size_t done = 0;
    while (done < out.size()) {
      const std::int64_t buffer_end = buffer_offset + static_cast<std::int64_t>(buffer_size);
      if (offset >= buffer_offset && offset < buffer_end) {
        const std::size_t count = std::min(out.size() - done, static_cast<std::size_t>(buffer_end - offset));
        std::copy_n(buffer.begin() + (offset - buffer_offset), count,
                    out.begin() + static_cast<std::ptrdiff_t>(done));
        done += count;
        offset += static_cast<std::int64_t>(count);
      } else if (offset >= offset_ceiling || (buffer_ends_file && offset >= buffer_end)) {
        const std::size_t rest = out.size() - done;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
        const auto room = static_cast<std::uint64_t>(offset_ceiling - offset);
        offset = rest >= room ? offset_ceiling : offset + static_cast<std::int64_t>(rest);
        return;
      } else {
        fill_buffer_at(offset, where);
      }
    }
  }

  // Fills the buffer from the offset on; a buffer that comes up short
  // ends where the file ends.
  void fill_buffer_at(std::int64_t buffer_start, std::source_location where) {
    // A failed read leaves the buffer empty.
    buffer_size = 0;
    buffer_ends_file = false;
    const auto request = static_cast<std::size_t>(
        std::min(static_cast<std::int64_t>(buffer.size()), offset_ceiling - buffer_start));
    const ReadOutcome outcome = file.read_at(buffer_start, std::span(buffer.data(), request));
    if (outcome.errno_value != 0) raise_host_error(outcome.errno_value, where);
    const std::size_t filled = outcome.bytes_read;
    buffer_offset = buffer_start;
    buffer_size = filled;
    buffer_ends_file = filled < buffer.size();
  }

  // Not open when the name named no file: then the file is empty, and the
  // empty buffer at offset 0 ends it, so every read gives zeros.
  ReadOnlyFile file;
  // The offset of the next read, 0 to offset_ceiling.
  std::int64_t offset = 0;
  std::int64_t buffer_offset = 0;
  std::size_t buffer_size = 0;
  bool buffer_ends_file = false;
  std::array<std::uint8_t, read_buffer_size_bytes> buffer;
};

Files::Files() = default;
Files::~Files() = default;

FileNumber Files::free_file_number() const {
  for (FileNumber number = 1; number <= max_file_number; ++number) {
    if (!open_files_[static_cast<std::size_t>(number)]) return number;
  }
  return max_file_number + 1;
}

void Files::name_as_typed(std::string program_name, std::string typed_name, NameRules rules) {
  typed_name_ = TypedName{std::move(program_name), std::move(typed_name), rules};
}

void Files::open_binary(std::string_view name, FileNumber number, std::source_location where) {
  if (!is_file_number(number)) raise_runtime_error(ErrorCode::bad_file_name_or_number, where);
  auto& slot = open_files_[static_cast<std::size_t>(number)];
  if (slot) raise_runtime_error(ErrorCode::file_already_open, where);

  const bool typed = typed_name_ && name == typed_name_->program_name;
  const NameResolution resolution =
      typed && typed_name_->rules == NameRules::host_path
          ? NameResolution(typed_name_->typed_name)
          : resolve_name(typed ? std::string_view(typed_name_->typed_name) : name);
  if (const auto* error = std::get_if<ErrorCode>(&resolution)) raise_runtime_error(*error, where);

  std::unique_ptr<OpenFile> file;
  try {
    file = std::make_unique<OpenFile>();
  } catch (const std::bad_alloc&) {
    raise_runtime_error(ErrorCode::out_of_memory, where);
  }
  open_regular_file(std::get<std::string>(resolution), file->file, where);
  file->buffer_ends_file = !file->file.is_open();
  slot = std::move(file);
}

Files::OpenFile& Files::open_file(FileNumber number, std::source_location where) {
  if (!is_file_number(number) || !open_files_[static_cast<std::size_t>(number)]) {
    raise_runtime_error(ErrorCode::bad_file_name_or_number, where);
  }
  settle_next_read();
  return *open_files_[static_cast<std::size_t>(number)];
}

std::int32_t Files::file_length(FileNumber number, std::source_location where) {
  const OpenFile& open = open_file(number, where);
  if (!open.file.is_open()) return 0;
  const ReadOnlyFile::Size size = open.file.current_size();
  if (size.errno_value != 0) raise_host_error(size.errno_value, where);
  return static_cast<std::int32_t>(std::min(size.size_bytes, offset_ceiling));
}

void Files::read_bytes_through_buffer(FileNumber number, std::optional<std::int32_t> position,
                                      std::span<std::uint8_t> buffer, std::source_location where) {
  OpenFile& file = open_file(number, where);
  if (position) file.offset = offset_of_position(*position, where);
  file.read(buffer, where);
  // The bytes after the position that the buffer holds can be read inline.
  if (file.offset >= file.buffer_offset &&
      file.offset - file.buffer_offset < static_cast<std::int64_t>(file.buffer_size)) {
    next_read_ = {number, file.buffer.data() + (file.offset - file.buffer_offset),
                  file.buffer.data() + file.buffer_size};
  }
}

void Files::settle_next_read() {
  if (next_read_.next != nullptr) {
    OpenFile& file = *open_files_[static_cast<std::size_t>(next_read_.number)];
    file.offset = file.buffer_offset + (next_read_.next - file.buffer.data());
  }
  next_read_ = {};
}

void Files::seek_position(FileNumber number, std::int32_t position, std::source_location where) {
  OpenFile& file = open_file(number, where);
  file.offset = offset_of_position(position, where);
}

void Files::close_file(FileNumber number) {
  if (!is_file_number(number)) return;
  if (number == next_read_.number) next_read_ = {};
  open_files_[static_cast<std::size_t>(number)].reset();
}

void Files::close_all_files() {
  next_read_ = {};
  for (auto& file : open_files_) file.reset();
}

}  // namespace egaview
