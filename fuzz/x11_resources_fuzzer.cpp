// Fuzzes the reading of the X resources (the root window's RESOURCE_MANAGER
// text, which any client of the X server may set) for the window's HiDPI
// scale.
//
// The scale is a whole number from 1 to 8; a line that names Xft.dpi after
// the text decides it, and text that names no Xft.dpi gives 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/screens/x11/x11_resources.h"

using egaview::window_scale_from_resources;
using egaview::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string resources(reinterpret_cast<const char*>(data), size);
  const int scale = window_scale_from_resources(resources);
  require(scale >= 1 && scale <= 8, "the scale is from 1 to 8");
  require(window_scale_from_resources(resources + "\nXft.dpi:\t192\n") == 2, "a later Xft.dpi line decides");
  if (resources.find("Xft.dpi") == std::string::npos) require(scale == 1, "without Xft.dpi the scale is 1");
  return 0;
}
