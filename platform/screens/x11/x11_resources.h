// What the X resources (the root window's RESOURCE_MANAGER text, as xrdb
// loads it) say about the window: the desktop's HiDPI scale.
#pragma once

#include <string_view>

namespace egaview {

// The whole number of device pixels the window takes for each of its
// 96-dpi pixels: Xft.dpi / 96 rounded down (Xft.dpi: 192 gives 2), and 1
// where Xft.dpi is missing, malformed or below 192. The window opens at
// 640 x 480 times this scale.
int window_scale_from_resources(std::string_view resources);

}  // namespace egaview
