// The board check: every file of the board in the current directory read as
// LUMEN-3 reads it (the same settings reader, item reader, DOS paths and
// case-insensitive names), each way it would fail a caller reported.
// Nothing is written.
#pragma once

#include "checker/report.h"

namespace lumen::check {

void check_board(Report& report);

}  // namespace lumen::check
