// The graphics screen of the web page: its canvas, whose 320 x 200 backing
// store is the screen itself and which the page stretches to 4:3. Its keys
// are the page's (web_page_keys.h); the page ending the run closes it.
#pragma once

#include <memory>

#include "platform/screens/screen.h"

namespace egaview {

std::unique_ptr<Screen> make_web_screen();

}  // namespace egaview
