// The board check: every file of the board in the current directory read as
// LUMEN-3 reads it (the same settings reader, item reader, DOS paths and
// case-insensitive names), each way it would fail a caller reported.
// Nothing is written.
#pragma once

#include "checker/door_user.h"
#include "checker/inventory.h"
#include "checker/report.h"

namespace lumen::check {

// Reports every finding; with `inventory`, also records what was read;
// with `user`, the user the door runs as, also what that user may not read
// or replace; with `plain_callers` (--ansi=off), also each screen and
// picture without a plain-text twin, which callers without ANSI would see.
void check_board(Report& report, Inventory* inventory = nullptr, const DoorUser* user = nullptr,
                 bool plain_callers = false);

}  // namespace lumen::check
