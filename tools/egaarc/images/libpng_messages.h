// What egaarc does with libpng's errors and warnings, for reading and
// writing alike.
#pragma once

#include <png.h>

namespace egaview::egaarc {

// The error handler: keeps the message in the std::string that is the
// structure's error pointer and jumps back to the caller's setjmp at once.
// libpng's own handler, which would print the message too, never runs, so
// that each error is the one line egaarc prints.
[[noreturn]] void keep_libpng_error(png_structp png, png_const_charp message);

// Warnings concern nothing that egaarc reads or writes wrongly.
void ignore_libpng_warning(png_structp png, png_const_charp message);

}  // namespace egaview::egaarc
