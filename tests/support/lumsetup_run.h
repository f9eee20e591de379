// Driving LUMSETUP on a pseudo-terminal: starting it in a board and typing
// answers that lead to a screen which may look exactly like the one before
// (a redrawn page), so arrival is judged by what was printed, not by cells.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {

inline const std::string kMainMenuLine = "Lumen Version 3.01 Configuration Program";

// LUMSETUP in `board`, waiting at its main menu. `program` and `args` let a
// test start it through a shell that sets limits first.
inline std::unique_ptr<TerminalRun> start_lumsetup(const Board& board, std::string program = LUMSETUP_PATH,
                                                    std::vector<std::string> args = {}) {
  RunOptions options;
  options.dir = board.path();
  auto run = std::make_unique<TerminalRun>(std::move(program), std::move(args), options);
  run->wait_for_text(7, 20, kMainMenuLine);
  run->settle();
  return run;
}

// How many times `text` was printed so far; it must be printed in one piece
// (no colour change inside it).
inline std::size_t times_printed(const TerminalRun& run, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = run.output().find(text); at != std::string::npos; at = run.output().find(text, at + 1)) {
    ++count;
  }
  return count;
}

// Types `keys` and waits until `marker` has been printed once more and the
// program waits for its next input. False when that never happened.
inline bool type_until(TerminalRun& run, std::string_view keys, std::string_view marker) {
  const std::size_t before = times_printed(run, marker);
  run.send(keys);
  const bool arrived = run.wait_until([&] { return times_printed(run, marker) > before; });
  run.settle();
  return arrived;
}

}  // namespace lumen::test
