// Starting LUMEN-3 and LUMSETUP on a board, each on its own pseudo-terminal.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {

// Options for a run in `board`.
inline RunOptions in(const Board& board) {
  RunOptions options;
  options.dir = board.path();
  return options;
}

// Options for a run in `board` where no file can grow (every file the
// program writes is limited to 0 bytes, SIGXFSZ ignored), as on a full disk.
inline RunOptions no_room_in(const Board& board) {
  RunOptions options = in(board);
  options.file_size_blocks = 0;
  return options;
}

// LUMEN-3 with `args`, in `board` unless `options` names another directory.
inline std::unique_ptr<TerminalRun> start_lumen3(const Board& board, std::vector<std::string> args = {},
                                                 RunOptions options = {}) {
  if (options.dir.empty()) options.dir = board.path();
  return std::make_unique<TerminalRun>(LUMEN3_PATH, std::move(args), std::move(options));
}

// LUMSETUP, in `board` unless `options` names another directory.
inline std::unique_ptr<TerminalRun> start_lumsetup(const Board& board, RunOptions options = {}) {
  if (options.dir.empty()) options.dir = board.path();
  return std::make_unique<TerminalRun>(LUMSETUP_PATH, std::vector<std::string>{}, std::move(options));
}

}  // namespace lumen::test
