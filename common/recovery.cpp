#include "common/recovery.h"

#include <unistd.h>

#include "common/console.h"

namespace lumen {

void RecoveryPoint::run(std::function<void()> body) {
  std::function<void()> step = std::move(body);
  for (;;) {
    try {
      step();
      return;
    } catch (const FileError& error) {
      if (!continuation_ || used_) end_with_error(error);
      used_ = true;
      step = continuation_;
    }
  }
}

void end_with_error(const FileError& error) {
  release_terminal();
  const std::string line = program_name() + ": " + error.file + ": " + error.reason + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  end_program(1);
}

}  // namespace lumen
