// A host's screen of the graphics mode once one is open: the title and the
// frames go to it, and nowhere while none is open.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "platform/screens/screen.h"
#include "platform/services/framebuffer.h"

namespace egaview {

class HostScreen {
 public:
  HostScreen& operator=(std::unique_ptr<Screen> screen) {
    screen_ = std::move(screen);
    return *this;
  }

  explicit operator bool() const { return screen_ != nullptr; }
  Screen* operator->() const { return screen_.get(); }

  void set_title(std::string_view title) {
    if (screen_) screen_->set_title(title);
  }
  void present(const Framebuffer& frame) {
    if (screen_) screen_->present(frame);
  }
  // Closes the screen, if one is open; another may be opened after.
  void close() {
    if (screen_) screen_->close();
    screen_.reset();
  }

 private:
  std::unique_ptr<Screen> screen_;
};

}  // namespace egaview
