#include "platform/x11_wakeup_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <string_view>

namespace egaview {

namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
using SetErrorHandlerFunction = XErrorHandlerFunction (*)(XErrorHandlerFunction);

XErrorHandlerFunction handler_before = nullptr;

int handle_x_error(Display* display, XErrorEvent* error) {
  // Sending to a window that is gone changes nothing: the event was only
  // there to end a wait.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return handler_before != nullptr ? handler_before(display, error) : 0;
}

}  // namespace

void ignore_wakeups_to_a_destroyed_window() {
  if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") return;
  // Xlib is SDL's, loaded by SDL; the program does not link it.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  if (auto set_error_handler = reinterpret_cast<SetErrorHandlerFunction>(dlsym(xlib, "XSetErrorHandler"))) {
    const XErrorHandlerFunction replaced = set_error_handler(handle_x_error);
    // A second window in one process finds this handler in place.
    if (replaced != handle_x_error) handler_before = replaced;
  }
  dlclose(xlib);
}

}  // namespace egaview
