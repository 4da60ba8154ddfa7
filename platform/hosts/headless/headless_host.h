// The host of the tests: keys from a script, standard output captured, the
// graphics screen an in-memory copy of the last frame presented.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/services/host.h"

namespace egaview {

enum class ScreenAvailability { available, unavailable };

struct HeadlessOptions {
  OutputKind output_kind = OutputKind::plain;
  TextScreen text_screen{};
  Redirection redirection{true, true};
  ScreenAvailability graphics_screen = ScreenAvailability::available;
  Console console = Console::own;
};

class HeadlessHost final : public Host {
 public:
  // keys: the key texts in the order typed. An empty text stands for one
  // poll that finds no key and waits as long as the poll allows. Once the script is used up, the input has
  // ended.
  explicit HeadlessHost(std::vector<std::string> keys = {}, HeadlessOptions options = {});

  void write_output(std::string_view bytes) override;
  OutputKind output_kind() const override { return options_.output_kind; }
  TextScreen text_screen() const override { return options_.text_screen; }
  Redirection redirection() const override { return options_.redirection; }
  Console console() const override { return options_.console; }
  KeyPoll next_key(int wait_ms) override;
  bool open_graphics_screen(std::string_view title) override;
  void set_title(std::string_view title) override { screen_titles_.emplace_back(title); }
  void present(const Framebuffer& frame) override;
  void set_screen_text(std::string_view text) override { screen_texts_.emplace_back(text); }
  void restore() override;

  // Everything written to standard output.
  const std::string& output() const { return output_; }
  // Every frame presented to the screen, in order.
  const std::vector<Framebuffer>& presented_frames() const { return presented_frames_; }
  const Framebuffer& shown_frame() const { return presented_frames_.back(); }
  int frames_presented() const { return static_cast<int>(presented_frames_.size()); }
  bool screen_open() const { return screen_open_; }
  const std::string& screen_title() const { return screen_title_; }
  // Every title set on the open screen after the one it opened with, in order.
  const std::vector<std::string>& screen_titles() const { return screen_titles_; }
  // The screen's text given before each frame presented, in order.
  const std::vector<std::string>& screen_texts() const { return screen_texts_; }
  int restore_count() const { return restore_count_; }
  // How many key texts (empty polls included) are still unread.
  std::size_t keys_left() const { return keys_.size(); }

 private:
  std::deque<std::string> keys_;
  HeadlessOptions options_;
  std::string output_;
  std::vector<Framebuffer> presented_frames_;
  bool screen_open_ = false;
  std::string screen_title_;
  std::vector<std::string> screen_titles_;
  std::vector<std::string> screen_texts_;
  int restore_count_ = 0;
};

}  // namespace egaview
