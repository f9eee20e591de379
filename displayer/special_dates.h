// Date screens: DATES.DEF ties a screen file to a calendar date.
#pragma once

#include <functional>

#include "board/command_interpreter.h"
#include "board/recovery.h"
#include "board/settings.h"

namespace lumen {

// Looks for today's date in DATES.DEF (pairs of items: date, file name) and
// shows the first matching screen, then returns; the caller goes on with
// what follows the scan, which must be `continuation`. Before every read it
// arms `recovery` at `continuation`, so a failing read continues there, and
// the point stays armed after a shown screen. The end of the list (or a
// date without its file name) is no failure to throw: the scan spends the
// point, as that failure would, and returns to the same continuation, with
// DATES.DEF still open. A missing DATES.DEF raises before anything is armed.
void special_date_scan(RecoveryPoint& recovery, const Settings& settings, const ScreenOptions& screens,
                       const std::function<void()>& continuation);

// LUMEN-3 /D: today's date screen alone, then the date banner.
void special_date_option(const ScreenOptions& screens);

// The two banner lines of /D.
void date_banner();

}  // namespace lumen
