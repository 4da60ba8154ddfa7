#include "tools/egaarc/images/libpng_messages.h"

#include <string>

namespace egaview::egaarc {

void keep_libpng_error(png_structp png, png_const_charp message) {
  try {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  } catch (...) {
    // Without memory for the message the error stays unexplained, not unreported.
  }
  png_longjmp(png, 1);
}

void ignore_libpng_warning(png_structp, png_const_charp) {}

}  // namespace egaview::egaarc
