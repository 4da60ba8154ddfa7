// Host errors map onto run-time errors by category.
#include "platform/services/host_error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace egaview {
namespace {

TEST(HostErrorCodes, EachCategoryHasItsCode) {
  // Several host errors share one run-time code, so the mapping cannot be reversed. EAGAIN and
  // EWOULDBLOCK are the same number on Linux but are separate names in POSIX, so both are listed.
  const struct {
    int errno_value;
    int code;
  } cases[] = {
      {ENOENT, 76},  {ENOTDIR, 76},     {ELOOP, 76}, {ENAMETOOLONG, 64}, {EACCES, 75},    {EPERM, 75},
      {EAGAIN, 70},  {EWOULDBLOCK, 70}, {EBUSY, 70}, {ETXTBSY, 70},      {ENOLCK, 70},    {EROFS, 70},
      {EMFILE, 67},  {ENFILE, 67},      {ENOMEM, 7}, {EIO, 57},          {ENOMEDIUM, 71}, {EMEDIUMTYPE, 72},
      {EBADMSG, 72}, {EUCLEAN, 72},     {ENXIO, 68}, {ENODEV, 68},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(error_code_for_errno(c.errno_value)), c.code) << "errno " << c.errno_value;
  }
}

TEST(HostErrorCodes, AnythingElseIsTheAccessError) {
  // 0 means no error and 9999 is no errno value on Linux; even these get 75, so a caller receives
  // a code whatever it passes in.
  for (const int errno_value : {0, EINVAL, EEXIST, EISDIR, ENOSPC, EFAULT, 9999}) {
    EXPECT_EQ(error_code_for_errno(errno_value), ErrorCode::path_file_access_error)
        << "errno " << errno_value;
  }
}

}  // namespace
}  // namespace egaview
