#include "platform/screens/x11/x11_image.h"

#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace egaview {

namespace {

// Shared memory needs the server on this machine: a local connection (a
// Unix socket). Over TCP (ssh -X) a segment's number would name another
// machine's memory.
bool server_shares_memory(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  if (extension == nullptr || !extension->present) return false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &length) ==
             0 &&
         address.ss_family == AF_UNIX;
}

// A PutImage request's fixed part, before its pixels.
constexpr std::size_t put_image_header_bytes = 24;

// A window's coordinates go to the server in 16 signed bits; a window may
// be wider (up to 65,535), and what lies beyond can be drawn by no one.
constexpr int largest_coordinate = std::numeric_limits<std::int16_t>::max();

std::int16_t window_coordinate(int value) {
  return static_cast<std::int16_t>(std::min(value, largest_coordinate));
}

// The part of a window that large left of, right of, above and below the
// area: as many as are not empty, in the server's 16-bit coordinates.
std::vector<xcb_rectangle_t> rectangles_around(const ScreenArea& area, int width_px, int height_px) {
  std::vector<xcb_rectangle_t> rectangles;
  const auto add = [&rectangles](int left, int top, int right, int bottom) {
    left = std::min(left, largest_coordinate);
    top = std::min(top, largest_coordinate);
    right = std::min(right, largest_coordinate + 1);
    bottom = std::min(bottom, largest_coordinate + 1);
    if (right <= left || bottom <= top) return;
    rectangles.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                          static_cast<std::uint16_t>(right - left),
                          static_cast<std::uint16_t>(bottom - top)});
  };
  const int area_right = area.x + area.width_px;
  const int area_bottom = area.y + area.height_px;
  add(0, 0, width_px, area.y);
  add(0, area_bottom, width_px, height_px);
  add(0, area.y, area.x, area_bottom);
  add(area_right, area.y, width_px, area_bottom);
  return rectangles;
}

}  // namespace

X11Image::X11Image(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, int bits_per_pixel)
    : connection_(connection),
      window_(window),
      depth_(depth),
      bytes_per_pixel_(bits_per_pixel / 8),
      gc_(xcb_generate_id(connection)),
      transport_(server_shares_memory(connection) ? ImageTransport::shared_memory
                                                  : ImageTransport::put_image) {
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
}

X11Image::~X11Image() {
  release_shared();
  xcb_free_gc(connection_, gc_);
}

bool X11Image::resize(const ScreenArea& placement) {
  left_px_ = placement.x;
  top_px_ = placement.y;
  if (placement.width_px == width_px_ && placement.height_px == height_px_) return true;
  width_px_ = placement.width_px;
  height_px_ = placement.height_px;
  // The server's rows are padded to its scanline unit (32 bits): a row of
  // 16-bit pixels of odd width takes one pixel more.
  wire_pitch_px_ = bytes_per_pixel_ == 4 ? width_px_ : (width_px_ + 1) / 2 * 2;
  const bool drawn_in_own_memory = bytes_per_pixel_ != 4;
  if (drawn_in_own_memory && !allocate_own_pixels()) return false;
  if (transport_ == ImageTransport::shared_memory) {
    const SharedResize resized = resize_shared(height_px_);
    if (resized == SharedResize::done) return true;
    release_shared();
    if (resized == SharedResize::no_memory) {
      width_px_ = height_px_ = 0;
      return false;
    }
    // The server would not take the memory: PutImage from now on.
    transport_ = ImageTransport::put_image;
  }
  return drawn_in_own_memory || allocate_own_pixels();
}

bool X11Image::allocate_own_pixels() {
  try {
    own_pixels_.assign(static_cast<std::size_t>(width_px_) * static_cast<std::size_t>(height_px_), 0);
  } catch (const std::bad_alloc&) {
    own_pixels_ = {};
    width_px_ = height_px_ = 0;
    return false;
  }
  return true;
}

// A System V segment, marked for removal as soon as it is made: Linux still
// lets the server attach it, and it goes when the program and the server
// have both let it go, however the program ends. It lives in no file
// system, unlike a memfd.
X11Image::SharedResize X11Image::resize_shared(int height_px) {
  release_shared();
  const std::size_t bytes = static_cast<std::size_t>(wire_pitch_px_) * static_cast<std::size_t>(height_px) *
                            static_cast<std::size_t>(bytes_per_pixel_);
  if (bytes == 0) return SharedResize::done;
  // The system's limits on segments (shmmax) refuse them as the server
  // would; only a mapping that fails is memory the program lacks.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return errno == ENOMEM ? SharedResize::no_memory : SharedResize::refused;
  void* pixels = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  if (pixels == reinterpret_cast<void*>(-1)) return SharedResize::no_memory;
  shared_pixels_ = pixels;
  segment_ = xcb_generate_id(connection_);
  xcb_generic_error_t* error = xcb_request_check(
      connection_, xcb_shm_attach_checked(connection_, segment_, static_cast<std::uint32_t>(id), 1));
  if (error != nullptr) {
    std::free(error);
    segment_ = 0;
    return SharedResize::refused;
  }
  read_since_put_ = true;
  return SharedResize::done;
}

void X11Image::release_shared() {
  if (segment_ != 0) xcb_shm_detach(connection_, segment_);
  segment_ = 0;
  if (shared_pixels_ != nullptr) shmdt(shared_pixels_);
  shared_pixels_ = nullptr;
}

PixelRows X11Image::rows() {
  if (transport_ == ImageTransport::put_image || bytes_per_pixel_ != 4)
    return {own_pixels_.data(), width_px_, height_px_, width_px_};
  wait_until_read();
  return {static_cast<std::uint32_t*>(shared_pixels_), width_px_, height_px_, width_px_};
}

void X11Image::wait_until_read() {
  if (read_since_put_) return;
  // The server handles requests in order: once it answers, it has read the
  // pixels of every put before.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  read_since_put_ = true;
}

void X11Image::narrow(const ScreenArea& area, std::uint16_t* out, int out_pitch_px) const {
  for (int y = area.y; y < area.y + area.height_px; ++y) {
    const std::uint32_t* row =
        own_pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_px_);
    std::uint16_t* out_row = out + static_cast<std::ptrdiff_t>(y - area.y) * out_pitch_px;
    for (int x = area.x; x < area.x + area.width_px; ++x)
      out_row[x - area.x] = static_cast<std::uint16_t>(row[x]);
  }
}

void X11Image::put(const ScreenArea& area) {
  const int left = std::clamp(area.x - left_px_, 0, width_px_);
  const int top = std::clamp(area.y - top_px_, 0, height_px_);
  const int right = std::clamp(area.x - left_px_ + area.width_px, left, width_px_);
  const int bottom = std::clamp(area.y - top_px_ + area.height_px, top, height_px_);
  if (right == left || bottom == top) return;
  const ScreenArea clipped{left, top, right - left, bottom - top};
  if (transport_ == ImageTransport::put_image) {
    put_in_pieces(clipped);
    return;
  }
  if (segment_ == 0) return;
  if (bytes_per_pixel_ == 2) {
    wait_until_read();
    narrow(clipped,
           static_cast<std::uint16_t*>(shared_pixels_) +
               static_cast<std::ptrdiff_t>(clipped.y) * wire_pitch_px_ + clipped.x,
           wire_pitch_px_);
  }
  xcb_shm_put_image(connection_, window_, gc_, static_cast<std::uint16_t>(width_px_),
                    static_cast<std::uint16_t>(height_px_), static_cast<std::uint16_t>(clipped.x),
                    static_cast<std::uint16_t>(clipped.y), static_cast<std::uint16_t>(clipped.width_px),
                    static_cast<std::uint16_t>(clipped.height_px), window_coordinate(left_px_ + clipped.x),
                    window_coordinate(top_px_ + clipped.y), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_,
                    0);
  read_since_put_ = false;
}

void X11Image::clear_around(int window_width_px, int window_height_px) {
  // The image's GC draws with its default foreground, pixel 0: black on a
  // TrueColor visual.
  const std::vector<xcb_rectangle_t> rectangles =
      rectangles_around({left_px_, top_px_, width_px_, height_px_}, window_width_px, window_height_px);
  if (rectangles.empty()) return;
  xcb_poly_fill_rectangle(connection_, window_, gc_, static_cast<std::uint32_t>(rectangles.size()),
                          rectangles.data());
}

// Whole rows, as many to a request as the server takes (BIG-REQUESTS
// included): the rows of the image are contiguous only at its full width.
void X11Image::put_in_pieces(const ScreenArea& area) {
  if (largest_request_bytes_ == 0) {
    largest_request_bytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
  }
  // 16-bit pixels are narrowed into a piece at a time, of a size that
  // stays in the caches.
  const std::size_t piece_bytes =
      bytes_per_pixel_ == 4 ? largest_request_bytes_ : std::min<std::size_t>(largest_request_bytes_, 1 << 18);
  const std::size_t row_bytes =
      static_cast<std::size_t>(wire_pitch_px_) * static_cast<std::size_t>(bytes_per_pixel_);
  const int rows_per_request =
      std::max(1, static_cast<int>((piece_bytes - put_image_header_bytes) / row_bytes));
  std::vector<std::uint16_t> narrowed;
  for (int top = area.y; top < area.y + area.height_px; top += rows_per_request) {
    const int rows = std::min(rows_per_request, area.y + area.height_px - top);
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(
        own_pixels_.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width_px_));
    if (bytes_per_pixel_ == 2) {
      narrowed.resize(static_cast<std::size_t>(wire_pitch_px_) * static_cast<std::size_t>(rows));
      narrow({0, top, width_px_, rows}, narrowed.data(), wire_pitch_px_);
      data = reinterpret_cast<const std::uint8_t*>(narrowed.data());
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(width_px_),
                  static_cast<std::uint16_t>(rows), window_coordinate(left_px_),
                  window_coordinate(top_px_ + top), 0, depth_,
                  static_cast<std::uint32_t>(row_bytes) * static_cast<std::uint32_t>(rows), data);
  }
}

}  // namespace egaview
