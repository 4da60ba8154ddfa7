// xcb/xkb.h for C++: generated for C, it names a member "explicit", which
// C++ keeps for itself; the member is renamed while the header is read (and
// used nowhere).
#pragma once

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
