// SDL ends an event wait from another thread by sending its window an X
// event over a second connection to the X server. When that event is sent
// just as the window is destroyed, the server answers with a BadWindow
// error, which arrives later on that connection; Xlib's default handler
// would end the program with status 1 for it, at any moment up to SDL_Quit.
#pragma once

namespace egaview {

// While SDL's X11 driver runs, a BadWindow error of an X SendEvent request is
// ignored; every other X error goes to the handler that was there before.
// Does nothing for other video drivers. Called after SDL_Init.
void ignore_wakeups_to_a_destroyed_window();

}  // namespace egaview
