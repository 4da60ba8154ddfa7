// The two command tails that are not archive names: --help and --version.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace egaview {

// When the whole command tail is --help or --version (in any case), prints
// the usage text or the version and ends the program with status 0;
// otherwise returns, and the tail is an archive name.
void answer_information_request(Platform& platform, std::string_view command_tail);

}  // namespace egaview
