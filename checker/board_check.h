// The board check: every file of the board in the current directory read as
// LUMEN-3 reads it (the same settings reader, item reader, DOS paths and
// case-insensitive names), each way it would fail a caller reported.
// Nothing is written.
#pragma once

#include "checker/inventory.h"
#include "checker/report.h"

namespace lumen::check {

// Reports every finding; with `inventory`, also records what was read.
void check_board(Report& report, Inventory* inventory = nullptr);

}  // namespace lumen::check
