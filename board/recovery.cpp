/*
 * Runs the continuation as another loop pass, after the failed step's stack has unwound.
 */
#include "board/recovery.h"

namespace lumen {

void RecoveryPoint::run(std::function<void()> body) {
  std::function<void()> step = std::move(body);
  for (;;) {
    try {
      step();
      return;
    } catch (const FileError& error) {
      if (!continuation_ || used_) end_with_error(error);
      // A FileError from the continuation itself is then final.
      used_ = true;
      step = continuation_;
    }
  }
}

}  // namespace lumen
