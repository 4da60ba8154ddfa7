// The window's pixels in shared memory (wl_shm over a memfd): at most two
// buffers of the window's size in use at a time, so that one is drawn while
// the compositor still shows the other.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/screens/scale_screen.h"

namespace egaview {

// One buffer: 32-bit pixels, 0x00RRGGBB (WL_SHM_FORMAT_XRGB8888), row after
// row with no gap.
class ShmBuffer {
 public:
  ShmBuffer(wl_buffer* buffer, std::uint32_t* pixels, int width_px, int height_px);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  PixelRows rows() const { return {pixels_, width_px_, height_px_, width_px_}; }
  bool has_size(int width_px, int height_px) const {
    return width_px == width_px_ && height_px == height_px_;
  }
  // Whether the compositor may still read it: from its attach until its
  // release.
  bool busy = false;

 private:
  wl_buffer* buffer_;
  std::uint32_t* pixels_;
  int width_px_;
  int height_px_;
};

class ShmBuffers {
 public:
  // released is called when the compositor gives a buffer back, so that a
  // frame that found none free can be drawn then.
  ShmBuffers(wl_shm* shm, std::function<void()> released);
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  // A buffer of that size that the compositor is not reading, made when
  // fewer than two of that size exist; nullptr when both are busy (wait for
  // released) or shared memory cannot be had. Buffers of another size go
  // as soon as the compositor lets go of them.
  ShmBuffer* free_buffer(int width_px, int height_px);

 private:
  static void handle_release(void* data, wl_buffer* buffer);
  std::unique_ptr<ShmBuffer> make_buffer(int width_px, int height_px);
  void drop_unused_of_other_sizes(int width_px, int height_px);

  wl_shm* shm_;
  std::function<void()> released_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  int width_px_ = 0;
  int height_px_ = 0;
};

}  // namespace egaview
