// Where a command writes one file, decided by what the name is when the
// command starts, as a shell user expects:
//   "-"                   standard output, written as it is;
//   a character device, FIFO or socket (/dev/null, /dev/stdout on a pipe)
//                         opened and written in place, never replaced and
//                         never removed, whatever happens;
//   a block device        written in place too, but, since it holds data as
//                         a file does, only where replacing is allowed;
//   a regular file        replaced atomically (AtomicFile);
//   a symbolic link       followed: its target replaced atomically and the
//                         link kept; a dangling link's target is made, as
//                         the shell's > makes it;
//   a directory           refused.
// A link that another user owns in a sticky directory open to all (/tmp) is
// not followed, as the kernel follows none such, so that no one can steer
// egaarc's output onto another file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/egaarc/files/atomic_file.h"

namespace egaview::egaarc {

class InPlaceFile;

enum class OutputKind {
  standard_output,
  written_in_place,  // a device, FIFO or socket
  replaced,          // a regular file, new or replaced
};

// How the output reaches its reader.
enum class OutputPlacement {
  // As above.
  as_shell_user_expects,
  // Into the regular file of that very name, for a caller that holds it open
  // (a thumbnailer service): InPlaceFile's rules.
  into_named_file,
};

// The output that name stands for, so that a command can refuse before any
// work; throws CommandFailure (exit code 2) for a directory, a name that
// cannot be written, and an existing regular file (or block device) when
// replacement is refused. The write refuses again should a file appear
// meanwhile.
OutputKind output_kind(const std::filesystem::path& name, Replacement replacement);

class OutputFile {
 public:
  // Decides as output_kind does and opens the output; a FIFO's open waits
  // for its reader, as the shell's does. Throws CommandFailure (exit code 2).
  OutputFile(std::filesystem::path name, Replacement replacement,
             OutputPlacement placement = OutputPlacement::as_shell_user_expects);
  // Leaves a replaced file as it was unless commit has succeeded; what was
  // written in place stays written.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() { return stream_; }
  // The name given, for messages.
  const std::filesystem::path& name() const { return name_; }
  OutputKind kind() const { return kind_; }

  // Writes out what the stream holds and puts a replaced file in place.
  // Throws CommandFailure naming the output when that fails.
  void commit(Durability durability);

 private:
  std::filesystem::path name_;
  OutputKind kind_;
  Replacement replacement_;
  std::unique_ptr<AtomicFile> atomic_;
  std::unique_ptr<InPlaceFile> in_place_;
  std::FILE* stream_ = nullptr;  // owned only when written in place
};

}  // namespace egaview::egaarc
