#include "platform/services/host_error_codes.h"

#include <cerrno>

namespace egaview {

namespace {

struct HostErrorCode {
  int errno_value;
  ErrorCode code;
};

// EWOULDBLOCK has the value of EAGAIN on Linux, so it is not listed twice.
constexpr HostErrorCode host_error_codes[] = {
    {ENOENT, ErrorCode::path_not_found},
    {ENOTDIR, ErrorCode::path_not_found},
    // A loop of symbolic links leaves no path to follow.
    {ELOOP, ErrorCode::path_not_found},
    {ENAMETOOLONG, ErrorCode::bad_file_name},
    {EACCES, ErrorCode::path_file_access_error},
    {EPERM, ErrorCode::path_file_access_error},
    {EAGAIN, ErrorCode::permission_denied},
    {EBUSY, ErrorCode::permission_denied},
    {ETXTBSY, ErrorCode::permission_denied},
    {ENOLCK, ErrorCode::permission_denied},
    {EROFS, ErrorCode::permission_denied},
    {EMFILE, ErrorCode::too_many_files},
    {ENFILE, ErrorCode::too_many_files},
    {ENOMEM, ErrorCode::out_of_memory},
    {EIO, ErrorCode::device_io_error},
    {ENOMEDIUM, ErrorCode::disk_not_ready},
    {EMEDIUMTYPE, ErrorCode::disk_media_error},
    // File systems report checksum failures and corrupted structures so.
    {EBADMSG, ErrorCode::disk_media_error},
    {EUCLEAN, ErrorCode::disk_media_error},
    {ENXIO, ErrorCode::device_unavailable},
    {ENODEV, ErrorCode::device_unavailable},
};

}  // namespace

ErrorCode error_code_for_errno(int errno_value) {
  for (const HostErrorCode& entry : host_error_codes) {
    if (entry.errno_value == errno_value) return entry.code;
  }
  return ErrorCode::path_file_access_error;
}

}  // namespace egaview
