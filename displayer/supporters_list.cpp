#include "displayer/supporters_list.h"

#include <unistd.h>

#include "common/console.h"

namespace lumen {

void supporters_list() {
  flush_output();
  static constexpr char kLine[] = "LUMEN-3: option not available in this build\n";
  ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  end_program(2);
}

}  // namespace lumen
