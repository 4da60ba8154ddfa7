/*
 * Runs the viewer's key loop: each pass polls one key text and makes at most one move through the
 * archive. The current index in the viewer is the shared state; a move stores it first, then the
 * picture and its title are made from it. The table must already be filled, as the picture at its
 * lower bound is shown before the first key is polled.
 */
#include "app/navigation_loop.h"

#include <string_view>

#include "app/picture_title.h"
#include "app/show_picture.h"
#include "platform/services/key_texts.h"

namespace egaview {

namespace {

// Shows the current picture and says in the window's title which it is.
void show_current_picture(Platform& platform, const Viewer& viewer) {
  const OffsetTable& table = viewer.offset_table;
  const PictureHeader header =
      show_picture(platform, viewer.file_name, viewer.current_index, table.entry(viewer.current_index));
  // With bounds 0..11 and index 2 the title says 3/12.
  platform.set_screen_title(picture_title(viewer.file_name,
                                          viewer.current_index - table.table_lower_bound() + 1,
                                          table.table_upper_bound() - table.table_lower_bound() + 1, header));
}

// Moves to index and shows it.
void move_to(Platform& platform, Viewer& viewer, std::int16_t index) {
  viewer.current_index = index;
  show_current_picture(platform, viewer);
}

}  // namespace

void run_navigation_loop(Platform& platform, Viewer& viewer) {
  const OffsetTable& table = viewer.offset_table;
  viewer.current_index = table.table_lower_bound();
  show_current_picture(platform, viewer);

  for (;;) {
    viewer.last_key = platform.poll_key();
    // A view into last_key, valid until the next pass assigns it.
    const std::string_view key = viewer.last_key;
    const std::int16_t index = viewer.current_index;
    if (key == key_text::right) {
      // The strict comparison keeps index + 1 within the bounds, so the cast back to 16 bits loses
      // nothing.
      if (table.table_upper_bound() > index) move_to(platform, viewer, static_cast<std::int16_t>(index + 1));
    } else if (key == key_text::left) {
      if (table.table_lower_bound() < index) move_to(platform, viewer, static_cast<std::int16_t>(index - 1));
    } else if (key == key_text::home) {
      if (index != table.table_lower_bound()) move_to(platform, viewer, table.table_lower_bound());
    } else if (key == key_text::end) {
      if (index != table.table_upper_bound()) move_to(platform, viewer, table.table_upper_bound());
    } else if (key == key_text::escape) {
      platform.end_program(ExitStatus::success);
    }
  }
}

}  // namespace egaview
