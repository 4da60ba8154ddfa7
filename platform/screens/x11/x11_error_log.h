// The X protocol errors the server sends the window for its requests: none
// stops the window, but each kind is told once on standard error, in a form
// a user can report.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace egaview {

// An extension the window uses, by the major opcode the server gave it.
struct NamedExtension {
  std::uint8_t major_opcode;
  std::string_view name;
};

class X11ErrorLog {
 public:
  explicit X11ErrorLog(std::vector<NamedExtension> extensions = {}) : extensions_(std::move(extensions)) {}

  // Writes a line on standard error for error, unless one of the same code
  // for the same request (major and minor opcode) has been told already.
  void report(const xcb_generic_error_t& error);

  // The line told for error, without its newline.
  std::string describe(const xcb_generic_error_t& error) const;

 private:
  std::vector<NamedExtension> extensions_;
  std::set<std::tuple<std::uint8_t, std::uint8_t, std::uint16_t>> told_;
};

}  // namespace egaview
