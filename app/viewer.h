// The one program-wide record of the viewer.
#pragma once

#include <cstdint>
#include <string>

#include "app/offset_table.h"

namespace egaview {

struct Viewer {
  // The archive file name exactly as command_tail gave it; set once at start.
  std::string file_name;
  // One start offset per picture, built once at start.
  OffsetTable offset_table;
  // The picture on screen, always within the table's bounds.
  std::int16_t current_index = 0;
  // What poll_key returned in the current iteration of the key loop.
  std::string last_key;
};

}  // namespace egaview
