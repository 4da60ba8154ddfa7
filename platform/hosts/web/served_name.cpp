/*
 * Turns a typed name into the path to fetch: a refused name gives nullopt, and an accepted one is
 * split and rebuilt from its components.
 */
#include "platform/hosts/web/served_name.h"

#include "platform/services/file_name_mapping.h"
#include "platform/services/platform.h"

namespace egaview {

std::optional<std::string> served_name(std::string_view typed_name) {
  const std::string name = without_leading_blanks(std::string(typed_name));
  if (name_refusal(name)) return std::nullopt;
  const NameComponents parts = name_components(name);
  std::string served = parts.absolute ? "/" : "";
  for (const std::string_view component : parts.components) {
    if (!served.empty() && served.back() != '/') served += '/';
    served += component;
  }
  // The bare "/" already ends in its slash and stays "/".
  if (parts.ends_in_slash && served.back() != '/') served += '/';
  return served;
}

}  // namespace egaview
