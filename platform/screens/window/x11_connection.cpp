/*
 * Gets the X socket's descriptor from SDL's native window information.
 */
#include "platform/screens/window/x11_connection.h"

#include <SDL_syswm.h>

namespace egaview {

int x11_connection_descriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills info, so it must be set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return no_descriptor;
  return ConnectionNumber(info.info.x11.display);
}

}  // namespace egaview
