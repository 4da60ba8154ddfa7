/*
 * The outer try is needed because report_runtime_error throws ProgramEnd from inside the inner
 * handler, which cannot catch it itself.
 */
#include "platform/services/run_program.h"

namespace egaview {

int run_program(Platform& platform, const std::function<void(Platform&)>& body) {
  try {
    try {
      body(platform);
      platform.end_program(ExitStatus::success);
    } catch (const RuntimeError& error) {
      platform.report_runtime_error(error);
    }
  } catch (const ProgramEnd& end) {
    return end.exit_status;
  }
}

}  // namespace egaview
