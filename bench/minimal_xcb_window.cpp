// The floor of a window's start-up on X11: the least any program pays to show
// a 640 x 480 frame there, over the bare protocol (XCB): connect, create the
// window, map it, wait for its exposure, put the frame (one colour) and make
// one round trip so that the server has drawn it. Without arguments it then
// quits, for a time and CPU from spawn to exit; with --stay it keeps the
// window until it is closed or sent SIGTERM, for a time to the first frame
// seen.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int width_px = 640;
constexpr int height_px = 480;

}  // namespace

int main(int argc, char** argv) {
  const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "minimal_xcb_window: no X server\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                    static_cast<std::int16_t>((screen->width_in_pixels - width_px) / 2),
                    static_cast<std::int16_t>((screen->height_in_pixels - height_px) / 2), width_px,
                    height_px, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                    &events);
  constexpr char title[] = "minimal_xcb_window";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof title - 1, title);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, 0, nullptr);
  xcb_map_window(connection, window);
  xcb_flush(connection);
  const std::vector<std::uint32_t> frame(static_cast<std::size_t>(width_px) * height_px, 0x5555FF);
  const std::uint32_t row_bytes = width_px * 4;
  // Rows in pieces that fit the server's largest request.
  const std::uint32_t rows_per_request = (xcb_get_maximum_request_length(connection) * 4 - 24) / row_bytes;
  bool drawn = false;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const std::uint8_t type = event->response_type & 0x7F;
    std::free(event);
    if (type != XCB_EXPOSE || drawn) continue;
    for (std::uint32_t top = 0; top < height_px; top += rows_per_request) {
      const std::uint32_t rows = std::min<std::uint32_t>(rows_per_request, height_px - top);
      xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width_px,
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0,
                    screen->root_depth, rows * row_bytes,
                    reinterpret_cast<const std::uint8_t*>(frame.data() + top * width_px));
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    drawn = true;
    if (!stay) break;
  }
  xcb_disconnect(connection);
  return 0;
}
