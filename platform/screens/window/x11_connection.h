// The descriptor of a window's connection to the X server, so that a wait can
// watch it together with standard input instead of through SDL's own wait.
// SDL ends that wait by sending the window an X event over a second
// connection (also from the waiting thread, when the wait turns an X event
// into a key); when the window is destroyed before the server handles that
// event, the server answers with a BadWindow error, and as SDL ends, Xlib's
// default handler makes the program exit with status 1.
#pragma once

#include <SDL.h>

#include "platform/screens/screen.h"

namespace egaview {

// The descriptor of window's X connection, or no_descriptor for a window
// of another video driver.
int x11_connection_descriptor(SDL_Window* window);

}  // namespace egaview
