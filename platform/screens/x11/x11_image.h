// The window's pixels, held by the program at the window's size or less
// (the window's screen bounds them, however large the window is), and their
// way to the X server: through shared memory (MIT-SHM) when the server runs
// on this machine and offers it, else as PutImage requests, so that an X
// server over the network (ssh -X) shows the same.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/screens/scale_screen.h"
#include "platform/screens/screen_area.h"

namespace egaview {

enum class ImageTransport { shared_memory, put_image };

class X11Image {
 public:
  // For window, whose depth the pixels have, with bits_per_pixel (32 or
  // 16) bits each on the server. Finds out once whether the server shares
  // memory with this program. The program draws 32-bit pixels in either
  // case; 16-bit ones are taken from their low bits as they are sent.
  X11Image(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, int bits_per_pixel);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // Holds the pixels of placement, an area of the window, from now on: its
  // width x height pixels, shown at its place. Their values are undefined
  // unless only the place changed. False when there is no memory for them
  // (the image is then empty).
  bool resize(const ScreenArea& placement);

  // The pixels to write, once the server has read what the last put sent
  // of them (a round trip, only after a put through shared memory).
  PixelRows rows();

  // Sends the pixels of area, an area of the window clipped to the image's
  // place, to the window. Returns without waiting for the server.
  void put(const ScreenArea& area);

  // Fills what the image does not cover of a window that large with black:
  // all of it while the image is empty.
  void clear_around(int window_width_px, int window_height_px);

 private:
  enum class SharedResize { done, no_memory, refused };
  SharedResize resize_shared(int height_px);
  bool allocate_own_pixels();
  void release_shared();
  void put_in_pieces(const ScreenArea& area);
  // 16 bits a pixel: area's pixels narrowed into out, row by row.
  void narrow(const ScreenArea& area, std::uint16_t* out, int out_pitch_px) const;
  void wait_until_read();

  xcb_connection_t* connection_;
  xcb_window_t window_;
  std::uint8_t depth_;
  int bytes_per_pixel_;
  xcb_gcontext_t gc_;
  ImageTransport transport_;
  int width_px_ = 0;
  int height_px_ = 0;
  int wire_pitch_px_ = 0;  // pixels a row on the server's side
  int left_px_ = 0;        // the image's place in the window
  int top_px_ = 0;
  // Shared memory: the mapping and the server's name for it; the server's
  // pixels, 32 or 16 bits each.
  void* shared_pixels_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  bool read_since_put_ = true;
  // The pixels in the program's memory, for PutImage, and where the server
  // takes 16 bits a pixel.
  std::vector<std::uint32_t> own_pixels_;
  std::size_t largest_request_bytes_ = 0;
};

}  // namespace egaview
