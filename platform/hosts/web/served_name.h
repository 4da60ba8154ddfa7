// Where the web page finds the archive it is given by name (?archive=NAME):
// on its own origin, at the name the viewer's file services look up
// (file_name_mapping.h), so that the page fetches exactly the file the
// viewer then opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace egaview {

// The name typed as the viewer's one argument, as the file services look it
// up: leading and trailing blanks left out, its components joined by single
// "/", led by "/" when it is absolute and ended by "/" when it names a
// directory ("." and ".." kept). nullopt for a name the viewer refuses
// (name_refusal): the page fetches nothing for it. Letters keep their case:
// the file services match them without regard to it, a web server does not.
std::optional<std::string> served_name(std::string_view typed_name);

}  // namespace egaview
