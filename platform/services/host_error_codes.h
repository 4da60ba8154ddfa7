// The run-time error that stands for a failed host call.
#pragma once

#include "platform/services/runtime_error.h"

namespace egaview {

// The error code for the errno a failed file-system call left, by category:
// a missing directory is 76, a refused access 75, a sharing or lock conflict
// 70, no free descriptor 67, no memory 7, a device fault 57, 71 or 72, a
// missing device 68, an unusable name 64. Any other errno is 75, the code of
// the remaining refusals.
ErrorCode error_code_for_errno(int errno_value);

}  // namespace egaview
