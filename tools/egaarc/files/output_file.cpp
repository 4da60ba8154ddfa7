/*
 * Opens one output according to what its name stands for and carries it through to commit.
 * output_kind classifies the name and refuses what may not be written; the constructor then fills
 * atomic_, in_place_ or neither, and in the last case stream_ belongs to OutputFile itself. A
 * caller writes to stream() and then calls commit, since the destructor reports no write error and
 * leaves a replaced file as it was. Symbolic links are resolved by hand, because a rename onto a
 * link's name would replace the link instead of its target.
 */
#include "tools/egaarc/files/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/egaarc/files/in_place_file.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

// As many links as the kernel follows in one name.
constexpr int most_links_followed = 40;

const std::filesystem::path standard_output_name = "-";

// Whether the kernel's rule for links in sticky directories open to all
// would follow this one: only a link of the follower's or of the
// directory's owner.
bool may_follow(const std::filesystem::path& link, const struct stat& link_status) {
  struct stat directory {};
  const std::filesystem::path parent = link.has_parent_path() ? link.parent_path() : ".";
  if (::stat(parent.c_str(), &directory) != 0) return true;
  const bool sticky_and_open = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !sticky_and_open || link_status.st_uid == ::geteuid() || link_status.st_uid == directory.st_uid;
}

// The name once the symbolic links of its last part are followed: the file
// that an atomic replace must put in place.
std::filesystem::path followed_links(std::filesystem::path name) {
  // Counting from 0 up to and including the limit leaves one last lstat after 40 links, so a chain
  // of exactly 40 still resolves; a 41st link ends in ELOOP below.
  for (int links = 0; links <= most_links_followed; ++links) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    if (!may_follow(name, status))
      throw file_error(name, "is another user's symbolic link in a shared directory; not followed");
    // Links under /proc can report a size of 0, so 4096 bytes are taken for those.
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length < 0) throw system_file_error(name, "cannot write", errno);
    target.resize(static_cast<std::size_t>(length));
    const std::filesystem::path next(target);
    // A relative target counts from the link's own directory: a/link pointing to ../b becomes
    // a/../b.
    name = next.is_absolute() || !name.has_parent_path() ? next : name.parent_path() / next;
  }
  throw system_file_error(name, "cannot write", ELOOP);
}

// The socket of that name, connected for writing.
int connected_socket(const std::filesystem::path& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An equal length is refused too, since the terminating zero must fit: a sun_path of 108 bytes
  // takes names of up to 107.
  if (name.native().size() >= sizeof address.sun_path)
    throw system_file_error(name, "cannot write", ENAMETOOLONG);
  std::memcpy(address.sun_path, name.c_str(), name.native().size());
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) throw system_file_error(name, "cannot write", errno);
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, so the cause is saved first.
    const int error_number = errno;
    ::close(descriptor);
    throw system_file_error(name, "cannot write", error_number);
  }
  ::shutdown(descriptor, SHUT_RD);
  return descriptor;
}

// The device or FIFO of that name opened for writing, as it is.
int opened_in_place(const std::filesystem::path& name) {
  struct stat status {};
  // open fails on a socket, so a socket is connected to instead.
  if (::stat(name.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return connected_socket(name);
  int descriptor = -1;
  // Opening a FIFO waits until it has a reader, and a signal handler may interrupt that wait.
  do {
    descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw system_file_error(name, "cannot write", errno);
  // A regular file put there since the name was looked at is not written
  // over unasked.
  if (::fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    throw file_error(name, "changed while it was opened");
  }
  return descriptor;
}

// Takes over descriptor: on failure it is closed here, and otherwise fclose on the returned stream
// closes it.
std::FILE* stream_of(int descriptor, const std::filesystem::path& name) {
  std::FILE* stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    const int error_number = errno;
    ::close(descriptor);
    throw system_file_error(name, "cannot write", error_number);
  }
  return stream;
}

CommandFailure existing_output(const std::filesystem::path& name) {
  return file_error(name, "already exists (--force replaces it)");
}

}  // namespace

OutputKind output_kind(const std::filesystem::path& name, Replacement replacement) {
  if (name == standard_output_name) return OutputKind::standard_output;
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) {
    // ENOENT also covers a dangling link, so followed_links is called for its refusals alone and
    // its result dropped.
    if (errno != ENOENT) throw system_file_error(name, "cannot write", errno);
    followed_links(name);
    return OutputKind::replaced;
  }
  if (S_ISDIR(status.st_mode)) throw file_error(name, "is a directory");
  if (replacement == Replacement::refused && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)))
    throw existing_output(name);
  if (S_ISREG(status.st_mode)) {
    followed_links(name);
    return OutputKind::replaced;
  }
  return OutputKind::written_in_place;
}

OutputFile::OutputFile(std::filesystem::path name, Replacement replacement, OutputPlacement placement)
    : name_(std::move(name)), kind_(OutputKind::written_in_place), replacement_(replacement) {
  // output_kind is not asked on this path, so replacement plays no part and an existing file is
  // accepted.
  if (placement == OutputPlacement::into_named_file) {
    in_place_ = std::make_unique<InPlaceFile>(name_);
    stream_ = in_place_->stream();
    return;
  }
  kind_ = output_kind(name_, replacement);
  switch (kind_) {
    case OutputKind::standard_output: {
      // A duplicate, so that fclose on stream_ leaves the process's own standard output descriptor
      // open.
      const int descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      if (descriptor < 0) throw system_file_error(name_, "cannot write", errno);
      stream_ = stream_of(descriptor, name_);
      break;
    }
    case OutputKind::written_in_place: stream_ = stream_of(opened_in_place(name_), name_); break;
    case OutputKind::replaced:
      atomic_ = std::make_unique<AtomicFile>(followed_links(name_));
      stream_ = atomic_->stream();
      break;
  }
}

OutputFile::~OutputFile() {
  if (!atomic_ && !in_place_ && stream_ != nullptr) std::fclose(stream_);
}

void OutputFile::commit(Durability durability) {
  if (atomic_) {
    atomic_->commit(replacement_, durability);
  } else if (in_place_) {
    in_place_->commit();
  } else {
    // A device, FIFO or socket has no disk of its own to wait for.
    const bool flushed = std::fflush(stream_) == 0;
    const int flush_error = errno;
    // The stream is closed even after a failed flush; the flush's error, being the earlier one, is
    // then reported.
    const bool closed = std::fclose(stream_) == 0;
    const int close_error = errno;
    // Null tells the destructor that fclose has already run; a second call on the same stream
    // would be undefined.
    stream_ = nullptr;
    if (!flushed || !closed)
      throw system_file_error(name_, "cannot write", flushed ? close_error : flush_error);
  }
}

}  // namespace egaview::egaarc
