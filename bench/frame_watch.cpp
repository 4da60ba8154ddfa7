// How long a picture viewer takes to show a picture, seen from the X server:
// starts the viewer, finds its window, and reads the window's pixels (through
// shared memory) until they are the expected ones; then, optionally, resizes
// the window and types a key, and waits for the next picture the same way.
//
//   frame_watch record|measure PREFIX [--size WxH] [--key KEYSYM] -- PROGRAM [ARGUMENT...]
//
// record waits until each frame has stayed the same for a while and writes it
// to PREFIX.first, PREFIX.sized and PREFIX.step; measure waits for exactly
// those frames and prints "FIRST_MS STEP_MS PEAK_RSS_KIB MAPPED_MS" (STEP_MS 0
// without --key; MAPPED_MS from the start to the window being viewable). The
// viewer is ended with SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto poll_pause = std::chrono::microseconds(200);
constexpr auto settle_time = std::chrono::milliseconds(400);
constexpr auto time_limit = std::chrono::seconds(20);
// The whole watch, against a viewer or an X call that hangs: more than its
// three waits for a frame can take.
constexpr unsigned whole_watch_limit_s = 90;

// The viewer being watched, ended with the watch however the watch ends.
pid_t watched_child = 0;

[[noreturn]] void fail(const std::string& message) {
  if (watched_child > 0) kill(watched_child, SIGKILL);
  std::fprintf(stderr, "frame_watch: %s\n", message.c_str());
  std::exit(1);
}

void give_up_on_a_hang(int) {
  if (watched_child > 0) kill(watched_child, SIGKILL);
  constexpr char line[] = "frame_watch: the watch took too long\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
  _exit(1);
}

struct Frame {
  int width_px = 0;
  int height_px = 0;
  std::vector<char> bytes;  // 4 bytes a pixel, rows without padding
  bool operator==(const Frame&) const = default;
};

void write_frame(const std::string& path, const Frame& frame) {
  std::ofstream out(path, std::ios::binary);
  out << frame.width_px << ' ' << frame.height_px << '\n';
  out.write(frame.bytes.data(), static_cast<std::streamsize>(frame.bytes.size()));
  if (!out) fail("cannot write " + path);
}

Frame read_frame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Frame frame;
  in >> frame.width_px >> frame.height_px;
  in.get();
  frame.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (frame.bytes.size() != static_cast<std::size_t>(frame.width_px) * frame.height_px * 4) {
    fail("cannot read " + path);
  }
  return frame;
}

// Reads a window's pixels through one shared-memory image, made again when
// the window's size changes.
class WindowReader {
 public:
  WindowReader(Display* display, Window window) : display_(display), window_(window) {}
  ~WindowReader() { release(); }

  std::optional<Frame> read() {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) return std::nullopt;
    if (attributes.map_state != IsViewable) return std::nullopt;
    if (!image_ || image_->width != attributes.width || image_->height != attributes.height) {
      release();
      make(attributes);
    }
    if (!XShmGetImage(display_, window_, image_, 0, 0, AllPlanes)) return std::nullopt;
    Frame frame{image_->width, image_->height, {}};
    const std::size_t row_bytes = static_cast<std::size_t>(image_->width) * 4;
    frame.bytes.resize(row_bytes * image_->height);
    // The byte above a depth-24 pixel's colour is whatever the program left
    // there; only the colour counts.
    for (int y = 0; y < image_->height; ++y) {
      const char* row = image_->data + static_cast<std::ptrdiff_t>(image_->bytes_per_line) * y;
      for (std::size_t x = 0; x < row_bytes; x += 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x, 4);
        pixel &= colour_mask_;
        std::memcpy(frame.bytes.data() + row_bytes * y + x, &pixel, 4);
      }
    }
    return frame;
  }

 private:
  void make(const XWindowAttributes& attributes) {
    image_ = XShmCreateImage(display_, attributes.visual, attributes.depth, ZPixmap, nullptr, &segment_,
                             attributes.width, attributes.height);
    if (!image_ || image_->bits_per_pixel != 32) fail("no 32-bit shared-memory image");
    colour_mask_ = static_cast<std::uint32_t>(image_->red_mask | image_->green_mask | image_->blue_mask);
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                            IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
  }

  void release() {
    if (!image_) return;
    XShmDetach(display_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
    image_ = nullptr;
  }

  Display* display_;
  Window window_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  std::uint32_t colour_mask_ = 0;
};

std::set<Window> top_level_windows(Display* display) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::set<Window> windows;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
    windows.insert(children, children + count);
    XFree(children);
  }
  return windows;
}

// The largest viewable top-level window that was not there before.
Window new_window(Display* display, const std::set<Window>& before) {
  const auto deadline = Clock::now() + time_limit;
  while (Clock::now() < deadline) {
    Window found = 0;
    long found_area = 0;
    for (const Window window : top_level_windows(display)) {
      if (before.count(window)) continue;
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
          attributes.c_class != InputOutput) {
        continue;
      }
      const long area = static_cast<long>(attributes.width) * attributes.height;
      if (area > found_area) {
        found = window;
        found_area = area;
      }
    }
    if (found && found_area > 1) return found;
    std::this_thread::sleep_for(poll_pause);
  }
  fail("no window appeared");
}

// Where a frame that never became the expected one is left, for a look.
std::string failed_frame_path;

// Waits until the window shows expected, or in recording, until what it
// shows has stayed the same for settle_time; returns that frame.
Frame wait_for_frame(WindowReader& reader, const std::optional<Frame>& expected) {
  const auto deadline = Clock::now() + time_limit;
  std::optional<Frame> last;
  auto last_change = Clock::now();
  while (Clock::now() < deadline) {
    std::optional<Frame> frame = reader.read();
    if (frame) {
      if (expected) {
        if (*frame == *expected) return *frame;
        last = std::move(frame);
      } else if (!last || !(*frame == *last)) {
        last = std::move(frame);
        last_change = Clock::now();
      } else if (Clock::now() - last_change >= settle_time) {
        return *last;
      }
    }
    std::this_thread::sleep_for(poll_pause);
  }
  if (last) write_frame(failed_frame_path, *last);
  fail(expected ? "the expected frame did not appear (the last one seen is in " + failed_frame_path + ")"
                : "the window never settled");
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t start(char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) fail("usage: frame_watch record|measure PREFIX [--size WxH] [--key KEYSYM] -- PROGRAM...");
  const bool recording = std::strcmp(argv[1], "record") == 0;
  const std::string prefix = argv[2];
  failed_frame_path = prefix + ".failed";
  int width_px = 0;
  int height_px = 0;
  const char* key = nullptr;
  int i = 3;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width_px, &height_px) != 2) fail("bad --size");
    } else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      key = argv[++i];
    } else {
      fail(std::string("unknown argument ") + argv[i]);
    }
  }
  if (i + 1 >= argc) fail("no program");
  char** program = argv + i + 1;

  Display* display = XOpenDisplay(nullptr);
  if (!display) fail("no X display");
  const auto expected = [&](const char* part) {
    return recording ? std::nullopt : std::optional<Frame>(read_frame(prefix + part));
  };
  const std::optional<Frame> first_expected = expected(".first");
  const std::optional<Frame> sized_expected = width_px ? expected(".sized") : std::nullopt;
  const std::optional<Frame> step_expected = key ? expected(".step") : std::nullopt;

  const std::set<Window> before = top_level_windows(display);
  const auto started = Clock::now();
  signal(SIGALRM, give_up_on_a_hang);
  alarm(whole_watch_limit_s);
  const pid_t child = start(program);
  watched_child = child;
  const Window window = new_window(display, before);
  const double mapped_ms = milliseconds_since(started);
  auto reader_owner = std::make_unique<WindowReader>(display, window);
  WindowReader& reader = *reader_owner;
  const Frame first = wait_for_frame(reader, first_expected);
  const double first_ms = milliseconds_since(started);
  if (recording) write_frame(prefix + ".first", first);

  if (width_px) {
    // Resized from a quiet window: feh, resized while still starting,
    // sometimes never draws the new size.
    std::this_thread::sleep_for(settle_time);
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width_px),
                      static_cast<unsigned>(height_px));
    XSync(display, False);
    const Frame sized = wait_for_frame(reader, sized_expected);
    if (recording) write_frame(prefix + ".sized", sized);
    // A viewer may still be busy with the resize after its frame is right;
    // the step is timed from a quiet window.
    std::this_thread::sleep_for(settle_time);
  }
  double step_ms = 0;
  if (key) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
    if (code == 0) fail(std::string("no key ") + key);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const auto typed = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    const Frame step = wait_for_frame(reader, step_expected);
    step_ms = milliseconds_since(typed);
    if (recording) write_frame(prefix + ".step", step);
  }

  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  watched_child = 0;
  std::printf("%.3f %.3f %ld %.3f\n", first_ms, step_ms, usage.ru_maxrss, mapped_ms);
  reader_owner.reset();
  XCloseDisplay(display);
  return 0;
}
