// Date screens: DATES.DEF ties a screen file to a calendar date.
#pragma once

#include <functional>

#include "common/recovery.h"
#include "common/settings.h"

namespace lumen {

// Looks for today's date in DATES.DEF (pairs of items: date, file name) and
// shows the first matching screen, then continues at `continuation`; the end
// of the list continues there through the recovery point, armed before every
// read. Never returns to its caller any other way.
void special_date_scan(RecoveryPoint& recovery, const Settings& settings,
                       const std::function<void()>& continuation);

// LUMEN-3 /D: today's date screen alone, then the date banner.
void special_date_option();

// The two banner lines of /D; ends the program.
[[noreturn]] void date_banner();

}  // namespace lumen
