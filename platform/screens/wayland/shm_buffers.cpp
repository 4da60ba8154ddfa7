/*
 * Keeps the shared-memory buffers the window is drawn into. free_buffer hands out one whose busy
 * flag is clear or makes another, and the compositor's release clears the flag through
 * handle_release. The flag is not set here: whoever attaches a buffer must set it, or the next
 * call hands the same one out again. The size last asked for is remembered, so that a release can
 * also drop buffers of earlier sizes.
 */
#include "platform/screens/wayland/shm_buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/screens/wayland/descriptor.h"

namespace egaview {

namespace {

constexpr std::size_t buffers_per_size = 2;
constexpr int bytes_per_pixel = 4;

std::size_t size_bytes(int width_px, int height_px) {
  return static_cast<std::size_t>(width_px) * static_cast<std::size_t>(height_px) * bytes_per_pixel;
}

}  // namespace

ShmBuffer::ShmBuffer(ProxyPointer<wl_buffer> buffer, std::uint32_t* pixels, int width_px, int height_px)
    : buffer_(std::move(buffer)), pixels_(pixels), width_px_(width_px), height_px_(height_px) {}

ShmBuffer::~ShmBuffer() { munmap(pixels_, size_bytes(width_px_, height_px_)); }

FreeBuffer ShmBuffers::free_buffer(int width_px, int height_px) {
  if (width_px <= 0 || height_px <= 0) return {nullptr, BufferShortage::no_memory};
  // Recorded before the drop, which spares buffers of this size; handle_release compares with it
  // later too.
  width_px_ = width_px;
  height_px_ = height_px;
  drop_unused_of_other_sizes();
  std::size_t of_this_size = 0;
  for (const auto& buffer : buffers_) {
    if (!buffer->has_size(width_px, height_px)) continue;
    if (!buffer->busy) return {buffer.get(), BufferShortage::none};
    ++of_this_size;
  }
  // Busy buffers of other sizes are not counted, so after a resize two new ones can exist beside
  // old ones still being read.
  if (of_this_size >= buffers_per_size) return {nullptr, BufferShortage::all_busy};
  std::unique_ptr<ShmBuffer> made = make_buffer(width_px, height_px);
  if (!made) return {nullptr, BufferShortage::no_memory};
  buffers_.push_back(std::move(made));
  return {buffers_.back().get(), BufferShortage::none};
}

void ShmBuffers::drop_unused_of_other_sizes() {
  std::erase_if(buffers_, [&](const std::unique_ptr<ShmBuffer>& buffer) {
    return !buffer->busy && !buffer->has_size(width_px_, height_px_);
  });
}

std::unique_ptr<ShmBuffer> ShmBuffers::make_buffer(int width_px, int height_px) {
  const int stride_bytes = width_px * bytes_per_pixel;
  const std::size_t bytes = size_bytes(width_px, height_px);
  // A pool's size is a 32-bit signed number of bytes.
  if (width_px > INT32_MAX / bytes_per_pixel || bytes > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  // Closed on every return: the mapping and the pool do not need this descriptor afterwards.
  // Without MFD_ALLOW_SEALING the seals below would be refused.
  const Descriptor memory(memfd_create("egaview-window", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (memory.get() < 0 || ftruncate(memory.get(), static_cast<off_t>(bytes)) != 0) return nullptr;
  // The compositor may not shrink the memory under the viewer.
  fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  // Every pixel is drawn at once: the pages are made in one call rather than
  // at a fault each.
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, memory.get(), 0);
  if (pixels == MAP_FAILED) return nullptr;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, memory.get(), static_cast<std::int32_t>(bytes));
  ProxyPointer<wl_buffer> buffer(
      wl_shm_pool_create_buffer(pool, 0, width_px, height_px, stride_bytes, WL_SHM_FORMAT_XRGB8888));
  // The buffer keeps the memory; the pool is needed no longer.
  wl_shm_pool_destroy(pool);
  // Static because libwayland keeps the pointer to the listener, not a copy of it.
  static const wl_buffer_listener listener = {handle_release};
  wl_buffer_add_listener(buffer.get(), &listener, this);
  return std::make_unique<ShmBuffer>(std::move(buffer), static_cast<std::uint32_t*>(pixels), width_px,
                                     height_px);
}

void ShmBuffers::handle_release(void* data, wl_buffer* released) {
  auto* self = static_cast<ShmBuffers*>(data);
  for (const auto& buffer : self->buffers_) {
    if (buffer->buffer() == released) buffer->busy = false;
  }
  // Done after the loop, since it erases from the vector the loop walks; the buffer just released
  // goes here if its size is outdated.
  self->drop_unused_of_other_sizes();
}

}  // namespace egaview
