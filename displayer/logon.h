// The logon flow: banner, the optional question, the date screen, the
// rotation screen, the wait for Enter and the closing banner.
#pragma once

#include "board/command_interpreter.h"

namespace lumen {

// Screens are drawn as `screens` says.
void logon_flow(const ScreenOptions& screens);

}  // namespace lumen
