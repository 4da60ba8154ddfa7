#include "platform/screen_choice.h"

#include "platform/sdl_window.h"

namespace egaview {

namespace {

using ScreenMaker = std::unique_ptr<Screen> (*)();

// The screens in order of preference, each not yet open.
constexpr ScreenMaker screen_makers[] = {make_sdl_window};

}  // namespace

std::unique_ptr<Screen> open_screen(std::string_view title) {
  for (const ScreenMaker make_screen : screen_makers) {
    std::unique_ptr<Screen> screen = make_screen();
    if (screen->open(title)) return screen;
  }
  return nullptr;
}

}  // namespace egaview
