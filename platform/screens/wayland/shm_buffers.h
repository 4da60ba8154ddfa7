// The window's pixels in shared memory (wl_shm over a memfd): at most two
// buffers of the window's size in use at a time, so that one is drawn while
// the compositor still shows the other.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/screens/scale_screen.h"
#include "platform/screens/wayland/wayland_proxies.h"

namespace egaview {

// One buffer: 32-bit XRGB8888 pixels (shm_pixels.h), row after row with no
// gap.
class ShmBuffer {
 public:
  ShmBuffer(ProxyPointer<wl_buffer> buffer, std::uint32_t* pixels, int width_px, int height_px);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_.get(); }
  PixelRows rows() const { return {pixels_, width_px_, height_px_, width_px_}; }
  bool has_size(int width_px, int height_px) const {
    return width_px == width_px_ && height_px == height_px_;
  }
  // Whether the compositor may still read it: from its attach until its
  // release.
  bool busy = false;

 private:
  ProxyPointer<wl_buffer> buffer_;
  std::uint32_t* pixels_;
  int width_px_;
  int height_px_;
};

enum class BufferShortage { none, all_busy, no_memory };

// A buffer to draw into, or why there is none.
struct FreeBuffer {
  ShmBuffer* buffer = nullptr;
  BufferShortage shortage = BufferShortage::none;
};

class ShmBuffers {
 public:
  explicit ShmBuffers(wl_shm* shm) : shm_(shm) {}
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  // A buffer of that size that the compositor is not reading, made when
  // fewer than two of that size exist; none when both are busy (a release
  // frees one) or shared memory cannot be had for it. Buffers of another
  // size go as soon as the compositor lets go of them.
  FreeBuffer free_buffer(int width_px, int height_px);

 private:
  static void handle_release(void* data, wl_buffer* buffer);
  std::unique_ptr<ShmBuffer> make_buffer(int width_px, int height_px);
  void drop_unused_of_other_sizes();

  wl_shm* shm_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  int width_px_ = 0;
  int height_px_ = 0;
};

}  // namespace egaview
