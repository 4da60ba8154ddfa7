// A count and its noun as egaarc prints them: "1 picture", "2 pictures".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace egaview::egaarc {

// noun: a singular that takes "s" in the plural.
inline std::string counted(std::int64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace egaview::egaarc
