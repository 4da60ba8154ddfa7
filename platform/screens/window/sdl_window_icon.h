// The program's icon on an SDL window.
#pragma once

struct SDL_Window;

namespace egaview {

// Gives window the program's icon, each cell 3 x 3 pixels (48 x 48). The
// window keeps no icon when SDL has no memory for it.
void show_program_icon(SDL_Window* window);

}  // namespace egaview
