// Loaded into a program with LD_PRELOAD: open() with O_TMPFILE fails with
// EOPNOTSUPP, as on a file system that has no unnamed files, so that the
// way egaarc writes on such file systems can be tested on any.
//
// It defines both open and open64, so it is built with the C library's own
// sizes: with 64-bit offsets, fcntl.h would name open64 for open, and the
// two definitions would clash on the 32-bit architectures.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

int open_or_refuse(const char* real_name, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real_open = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, real_name));
  return real_open(path, flags, mode);
}

mode_t mode_argument(int flags, va_list arguments) {
  const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return has_mode ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_or_refuse("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_or_refuse("open64", path, flags, mode);
}
