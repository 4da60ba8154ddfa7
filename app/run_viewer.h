// The viewer's entry point.
#pragma once

#include "platform/services/platform.h"

namespace egaview {

// Takes the archive name from the command tail, prints the banner, checks
// the archive file, reads its offset table and runs the key loop. Never
// returns: the program ends through end_program or a run-time error.
[[noreturn]] void run_viewer(Platform& platform);

}  // namespace egaview
