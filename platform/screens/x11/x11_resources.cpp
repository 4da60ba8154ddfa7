#include "platform/screens/x11/x11_resources.h"

#include <algorithm>
#include <charconv>

namespace egaview {

namespace {

constexpr std::string_view dpi_resource = "Xft.dpi";
constexpr int base_dpi = 96;
// A scale beyond this is no screen's; it would ask for a window of
// thousands of pixels.
constexpr int largest_scale = 8;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of a "name: value" line whose name is name, if it is one.
bool value_of(std::string_view line, std::string_view name, std::string_view& value) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != name) return false;
  value = trimmed(line.substr(colon + 1));
  return true;
}

}  // namespace

int window_scale_from_resources(std::string_view resources) {
  int scale = 1;
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
    std::string_view value;
    if (!value_of(line, dpi_resource, value)) continue;
    // Xft.dpi may have a fraction (144.5); only its whole part counts here.
    int dpi = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    const std::string_view after(rest, static_cast<std::size_t>(value.data() + value.size() - rest));
    if (error != std::errc{} || !(after.empty() || after.front() == '.')) continue;
    scale = std::clamp(dpi / base_dpi, 1, largest_scale);
  }
  return scale;
}

}  // namespace egaview
