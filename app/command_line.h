// The command line besides the archive name: --terminal and --window before
// it, then --path, and the two command tails that are not archive names,
// --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/hosts/linux/screen_choice.h"
#include "platform/services/platform.h"

namespace egaview {

// Takes the leading --terminal and --window options (in any case) off the
// arguments; the last one given counts. The rest is the command tail.
ScreenChoice take_screen_option(std::vector<std::string>& arguments);

// Takes a leading --path (in any case) off the arguments: the rest is then
// a host path as it is (NameRules::host_path), else a name under the DOS
// rules.
NameRules take_path_option(std::vector<std::string>& arguments);

// When the whole command tail is --help or --version (in any case), prints
// the usage text or the version and ends the program with status 0;
// otherwise returns, and the tail is an archive name.
void answer_information_request(Platform& platform, std::string_view command_tail);

}  // namespace egaview
