// Helpers of the tests that need an X server: Xvfb on a display of its own,
// and a connection of the test's own to look at and drive the windows
// there as a window manager or the user would.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace egaview::testing {

// Xvfb with a 1024 x 768 screen of 24-bit colour, started for the object's
// lifetime with the extra arguments given. -noreset: without it the server
// resets when its last client goes, and a client connecting just then fails
// now and again.
class XServer {
 public:
  explicit XServer(std::initializer_list<const char*> extra_arguments = {}) {
    int display_pipe[2];
    if (pipe(display_pipe) != 0) return;
    const std::string display_fd = std::to_string(display_pipe[1]);
    std::vector<const char*> arguments = {"Xvfb",      "-displayfd", display_fd.c_str(),
                                          "-screen",   "0",          "1024x768x24",
                                          "-nolisten", "tcp",        "-noreset"};
    arguments.insert(arguments.end(), extra_arguments);
    arguments.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(display_pipe[0]);
      const int null_device = open("/dev/null", O_WRONLY);
      dup2(null_device, STDOUT_FILENO);
      dup2(null_device, STDERR_FILENO);
      execvp("Xvfb", const_cast<char* const*>(arguments.data()));
      _exit(127);
    }
    close(display_pipe[1]);
    std::string number;
    char c = 0;
    while (read(display_pipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(display_pipe[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() { stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when Xvfb could not start (it is not installed).
  const std::string& display() const { return display_; }

  // Stops the server and lets it go on again, as a server that hangs:
  // stopped, it still takes connections (the system does) but answers none.
  void suspend() { kill(pid_, SIGSTOP); }
  void resume() { kill(pid_, SIGCONT); }

  // Kills the server, as when it goes away under its clients.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Sets an environment variable (DISPLAY, XAUTHORITY) for the object's
// lifetime.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentVariable() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// The top-level window a program mapped last on the server's first screen,
// or XCB_NONE.
inline xcb_window_t last_top_level_window(xcb_connection_t* connection) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
  xcb_window_t window = XCB_NONE;
  if (tree != nullptr) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
          connection, xcb_get_window_attributes(connection, children[i]), nullptr);
      if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) window = children[i];
      std::free(attributes);
    }
  }
  std::free(tree);
  return window;
}

// A key press (or release) of keycode sent to window, as the server would
// deliver it.
inline void send_key(xcb_connection_t* connection, xcb_window_t window, xcb_keycode_t keycode,
                     std::uint8_t type = XCB_KEY_PRESS) {
  xcb_key_press_event_t event{};
  event.response_type = type;
  event.detail = keycode;
  event.event = window;
  event.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  event.same_screen = 1;
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

// A key press (or release) of keycode made through XTEST, as if typed on
// the server's keyboard: it changes the server's keyboard state (Shift
// held, NumLock locked) and goes to the window with the focus. Returns
// false when the server has no XTEST.
inline bool type_key(xcb_connection_t* connection, xcb_keycode_t keycode, std::uint8_t type = XCB_KEY_PRESS) {
  // XTEST's FakeInput request (minor opcode 2), written out here: the
  // machine has no XCB binding of the extension.
  static xcb_extension_t xtest = {"XTEST", 0};
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xtest);
  if (extension == nullptr || !extension->present) return false;
  struct FakeInput {
    std::uint8_t major_opcode = 0, minor_opcode = 0;
    std::uint16_t length = 0;
    std::uint8_t type, detail;
    std::uint8_t pad0[2] = {};
    std::uint32_t time = 0, root = XCB_NONE;
    std::uint8_t pad1[8] = {};
    std::int16_t root_x = 0, root_y = 0;
    std::uint8_t pad2[7] = {};
    std::uint8_t device_id = 0;
  };
  static_assert(sizeof(FakeInput) == 36);
  FakeInput request{};
  request.type = type;
  request.detail = keycode;
  static const xcb_protocol_request_t protocol_request = {1, &xtest, 2, 1};
  iovec parts[3] = {};
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  xcb_send_request(connection, 0, parts + 2, &protocol_request);
  xcb_flush(connection);
  return true;
}

}  // namespace egaview::testing
