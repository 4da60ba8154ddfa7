#include "tools/egaarc/files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {

namespace {

constexpr std::array removing_signals = {SIGINT, SIGTERM, SIGHUP};

// Keeps the signals that remove temporary names waiting while a name is
// made, put in place or forgotten, so that the handler sees every name that
// exists and none that is gone.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : removing_signals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A new file gets the permissions that the umask leaves of rw-rw-rw-, as
// with an ordinary create; mkstemp alone would give rw-------.
constexpr mode_t new_file_permissions = 0666;

mode_t permissions_for_new_files() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(new_file_permissions & ~mask);
}

// ".NAME.XXXXXX" beside target, the form of every temporary name.
std::string temporary_pattern(const std::filesystem::path& directory, const std::filesystem::path& target) {
  return (directory / ("." + target.filename().string() + ".XXXXXX")).string();
}

// The pattern with its X's replaced by random letters and digits.
std::string random_name(std::string pattern) {
  static constexpr std::string_view letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::minstd_rand generator(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  for (auto x = pattern.end() - 6; x != pattern.end(); ++x) *x = letters[pick(generator)];
  return pattern;
}

// Links the unnamed file open as descriptor to name, which must not exist.
// Through /proc the link needs no privilege; without /proc, AT_EMPTY_PATH
// does it for a process that may read any directory.
int link_unnamed(int descriptor, const std::string& name) {
  const std::string proc_path = "/proc/self/fd/" + std::to_string(descriptor);
  if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return -1;
  return ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
}

// Whether open's error says that the file system (or the kernel) has no
// unnamed files, rather than that the directory cannot take a file.
bool lacks_unnamed_files(int error_number) { return error_number == EOPNOTSUPP || error_number == EISDIR; }

}  // namespace

// The temporary names that exist, in a list the signal handler walks.
class AtomicFile::SignalRemovedName {
 public:
  // Registers name; the caller holds the signals.
  explicit SignalRemovedName(std::string name) : name_(std::move(name)), text_(name_.c_str()) {
    install_handlers();
    next_ = first_;
    first_ = this;
  }
  // Forgets the name; the caller holds the signals.
  ~SignalRemovedName() {
    for (SignalRemovedName* volatile* link = &first_; *link != nullptr; link = &(*link)->next_) {
      if (*link == this) {
        *link = next_;
        break;
      }
    }
  }
  SignalRemovedName(const SignalRemovedName&) = delete;
  SignalRemovedName& operator=(const SignalRemovedName&) = delete;

  const char* c_str() const { return text_; }

 private:
  // Removes every name, then ends the program by the signal as it would
  // have ended without the handler.
  static void remove_names_and_end(int signal_number) {
    for (const SignalRemovedName* name = first_; name != nullptr; name = name->next_) ::unlink(name->text_);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
  }

  // A signal that is ignored (as nohup ignores SIGHUP) stays ignored.
  static void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal_number : removing_signals) {
      struct sigaction action {};
      if (::sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
      action.sa_handler = remove_names_and_end;
      action.sa_flags = 0;
      sigemptyset(&action.sa_mask);
      for (const int other : removing_signals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal_number, &action, nullptr);
    }
  }

  static inline SignalRemovedName* volatile first_ = nullptr;

  std::string name_;
  const char* text_;
  SignalRemovedName* volatile next_ = nullptr;
};

AtomicFile::AtomicFile(std::filesystem::path target)
    : target_(std::move(target)), directory_(target_.has_parent_path() ? target_.parent_path() : ".") {
  int descriptor = ::open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file_permissions);
  if (descriptor < 0 && lacks_unnamed_files(errno)) {
    const SignalsHeld held;
    std::string name = temporary_pattern(directory_, target_);
    descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) {
      temporary_ = std::make_unique<SignalRemovedName>(std::move(name));
      ::fchmod(descriptor, permissions_for_new_files());
    }
  }
  if (descriptor < 0) throw system_file_error(target_, "cannot create", errno);
  stream_ = ::fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    const int error_number = errno;
    ::close(descriptor);
    if (temporary_) {
      const SignalsHeld held;
      ::unlink(temporary_->c_str());
      temporary_.reset();
    }
    throw system_file_error(target_, "cannot create", error_number);
  }
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (temporary_) {
    const SignalsHeld held;
    if (!committed_) ::unlink(temporary_->c_str());
    temporary_.reset();
  }
}

void AtomicFile::commit(Replacement replacement, Durability durability) {
  const bool written = std::fflush(stream_) == 0 &&
                       (durability == Durability::left_to_system || ::fsync(::fileno(stream_)) == 0);
  if (!written) throw system_file_error(target_, "cannot write", errno);
  if (temporary_) {
    commit_named(replacement);
  } else {
    commit_unnamed(replacement);
  }
  committed_ = true;
}

void AtomicFile::commit_named(Replacement replacement) {
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed) throw system_file_error(target_, "cannot write", errno);
  const unsigned flags = replacement == Replacement::refused ? RENAME_NOREPLACE : 0;
  const SignalsHeld held;
  if (::renameat2(AT_FDCWD, temporary_->c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
    if (errno == EEXIST) throw file_error(target_, "already exists");
    throw system_file_error(target_, "cannot write", errno);
  }
  temporary_.reset();
}

void AtomicFile::commit_unnamed(Replacement replacement) {
  // The link needs the file open; a second descriptor keeps it so while the
  // stream's close reports the last errors of writing.
  const int descriptor = ::fcntl(::fileno(stream_), F_DUPFD_CLOEXEC, 0);
  const int dup_error = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  const int close_error = errno;
  if (descriptor < 0 || !closed) {
    if (descriptor >= 0) ::close(descriptor);
    throw system_file_error(target_, "cannot write", descriptor < 0 ? dup_error : close_error);
  }
  // A target that does not exist yet is linked at once; one to be replaced
  // gets the file through a temporary name that is renamed over it, made
  // and renamed with the removing signals held.
  int result = link_unnamed(descriptor, target_.string());
  if (result != 0 && errno == EEXIST && replacement == Replacement::allowed) {
    const SignalsHeld held;
    const std::string pattern = temporary_pattern(directory_, target_);
    std::string name;
    do {
      name = random_name(pattern);
      result = link_unnamed(descriptor, name);
    } while (result != 0 && errno == EEXIST);
    if (result == 0) {
      result = ::rename(name.c_str(), target_.c_str());
      if (result != 0) {
        const int error_number = errno;
        ::unlink(name.c_str());
        errno = error_number;
      }
    }
  }
  const int error_number = errno;
  ::close(descriptor);
  if (result != 0) {
    if (error_number == EEXIST) throw file_error(target_, "already exists");
    throw system_file_error(target_, "cannot write", error_number);
  }
}

}  // namespace egaview::egaarc
