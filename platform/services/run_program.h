// The top of the program, where its two ways of ending land.
#pragma once

#include <functional>

#include "platform/services/platform.h"

namespace egaview {

// Runs body until the program ends and returns the exit status: ProgramEnd
// gives its status; a run-time error is reported first (which ends the
// program with the error number). body is expected never to return; if it
// does, the program ends as by end_program with status 0.
int run_program(Platform& platform, const std::function<void(Platform&)>& body);

}  // namespace egaview
