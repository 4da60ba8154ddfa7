#include "app/picture_title.h"

namespace egaview {

std::string picture_title(std::string_view file_name, int place, int count, const PictureHeader& header) {
  std::string title = "egaview - ";
  title += file_name;
  title += " - " + std::to_string(place) + "/" + std::to_string(count) + " - ";
  if (header.kind == drawn_picture_kind) {
    // U+00D7 MULTIPLICATION SIGN, in UTF-8 as window titles are.
    title += std::to_string(header.width) + "\u00D7" + std::to_string(header.height);
  } else {
    title += "kind " + std::to_string(header.kind);
  }
  return title;
}

}  // namespace egaview
