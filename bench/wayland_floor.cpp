// The least a Wayland client pays to show one 640 x 480 frame: connect, make
// an xdg toplevel, wait for its first configure, fill one wl_shm buffer from
// a file of XRGB8888 pixels, commit it with a frame callback and wait for
// that; then it stays until the window is closed or the program killed, so
// that a watcher can see the frame. The floor of the viewer's first frame on
// Wayland in bench/wayland_window_vs_imv.
//
// Usage: wayland_floor PIXELS   (640 * 480 * 4 bytes)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr int width_px = 640;
constexpr int height_px = 480;
constexpr int stride_bytes = width_px * 4;
constexpr int size_bytes = stride_bytes * height_px;

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  wl_surface* surface = nullptr;
  bool configured = false;
  bool attached = false;
  bool closed = false;
};

void bind_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t) {
  auto* client = static_cast<Client*>(data);
  const std::string_view offered(interface);
  if (offered == wl_compositor_interface.name) {
    client->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (offered == wl_shm_interface.name) {
    client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (offered == xdg_wm_base_interface.name) {
    client->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  }
}

const wl_registry_listener registry_listener = {bind_global, [](void*, wl_registry*, std::uint32_t) {}};
const xdg_wm_base_listener wm_base_listener = {
    [](void*, xdg_wm_base* wm_base, std::uint32_t serial) { xdg_wm_base_pong(wm_base, serial); }};
// A configure after the frame is acknowledged by a commit of the same buffer:
// the compositor may wait for that commit before it shows the window.
const xdg_surface_listener surface_listener = {[](void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* client = static_cast<Client*>(data);
  xdg_surface_ack_configure(surface, serial);
  client->configured = true;
  if (client->attached) wl_surface_commit(client->surface);
}};
const xdg_toplevel_listener toplevel_listener = {
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
    [](void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};
const wl_callback_listener frame_listener = {
    [](void* data, wl_callback* callback, std::uint32_t) {
      *static_cast<bool*>(data) = true;
      wl_callback_destroy(callback);
    },
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wayland_floor PIXELS\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wayland_floor: no Wayland compositor\n");
    return 1;
  }
  Client client;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &client);
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.wm_base == nullptr) return 1;
  xdg_wm_base_add_listener(client.wm_base, &wm_base_listener, nullptr);

  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  client.surface = surface;
  xdg_surface* window = xdg_wm_base_get_xdg_surface(client.wm_base, surface);
  xdg_surface_add_listener(window, &surface_listener, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(window);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, &client);
  xdg_toplevel_set_app_id(toplevel, "wayland_floor");
  xdg_toplevel_set_title(toplevel, "wayland_floor");
  wl_surface_commit(surface);

  // The pixels are read while the compositor answers.
  const int memory = memfd_create("wayland_floor", MFD_CLOEXEC);
  if (memory < 0 || ftruncate(memory, size_bytes) != 0) return 1;
  auto* pixels =
      static_cast<unsigned char*>(mmap(nullptr, size_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (pixels == MAP_FAILED || source < 0 || read(source, pixels, size_bytes) != size_bytes) return 1;
  close(source);
  wl_shm_pool* pool = wl_shm_create_pool(client.shm, memory, size_bytes);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width_px, height_px, stride_bytes, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(memory);

  while (!client.configured) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  bool frame_done = false;
  wl_callback* frame = wl_surface_frame(surface);
  wl_callback_add_listener(frame, &frame_listener, &frame_done);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, width_px, height_px);
  wl_surface_commit(surface);
  client.attached = true;
  while (!frame_done && !client.closed) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  while (!client.closed) {
    if (wl_display_dispatch(display) < 0) break;
  }
  wl_display_disconnect(display);
  return 0;
}
