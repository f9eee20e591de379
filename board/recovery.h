// The recovery point: the one place a failing file operation continues at.
#pragma once

#include <functional>

#include "platform/file_error.h"
#include "line/terminal.h"

namespace lumen {

// At most one recovery point is armed at a time. While it is armed and
// unused, a FileError raised inside run() continues at it; open files stay
// open and nothing else is undone. It is used once: after that, and while
// nothing is armed, an error ends the program with the error line.
class RecoveryPoint {
 public:
  // Arms (or re-arms) the point at `continuation`.
  void arm(std::function<void()> continuation) { continuation_ = std::move(continuation); }

  // Runs `body`, continuing at the armed point on the first error.
  void run(std::function<void()> body);

  // The point is used up without an error thrown: a step that met what
  // would have been its failure (reading past the end of a list) and goes
  // on at the armed continuation itself. Later errors end the program.
  void spend() { used_ = true; }

 private:
  std::function<void()> continuation_;
  bool used_ = false;
};

}  // namespace lumen
