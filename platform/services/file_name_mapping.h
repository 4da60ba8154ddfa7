// How a file name of the viewer maps onto a path of the host file system.
//
// Every component of a name is matched without regard to (ASCII) case: the
// entry spelled exactly as the name spells it when there is one, else the
// first entry in byte order that differs from it only in case. (The
// program's names are upper-cased; the files look its archive up in the
// spelling the user typed, files.h.)
// Trailing blanks of a name are padding and are left out of the match. Names
// use the host's path syntax: "/" separates components, "." and ".." and
// absolute names work as usual.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/services/runtime_error.h"

namespace egaview {

// The longest name accepted, counted as given, trailing blanks included.
inline constexpr std::size_t max_file_name_length = 129;

// The error that refuses a name before any file is looked at: 52 for the
// empty name; 64 for a name that is too long, holds only blanks, or holds
// "*", "?", a control character, the double quote or one of "+,:;<=>[]|".
std::optional<ErrorCode> name_refusal(std::string_view name);

// A name as it is looked up: without its trailing blanks, split at each "/",
// the empty components (of "//", a leading or a trailing "/") left out; "."
// and ".." are components like any other.
struct NameComponents {
  // The name starts with "/": the look-up starts at the root.
  bool absolute = false;
  // Each one but the last names a directory; the last one too when
  // ends_in_slash.
  std::vector<std::string_view> components;
  bool ends_in_slash = false;
};

// The components of a name that name_refusal accepts; they view name.
NameComponents name_components(std::string_view name);

// Either the host path that the name stands for, or the error that refuses it.
using NameResolution = std::variant<std::string, ErrorCode>;

// Looks each component up in its directory. A final component that matches
// nothing stays as given, so the path names a file that does not exist yet
// in an existing directory; a directory component that matches nothing is 76.
// A name that ends in "/" keeps it, so only a directory can match it. Failures
// of the look-ups are mapped by error_code_for_errno (host_error_codes.h).
NameResolution resolve_name(std::string_view name);

}  // namespace egaview
