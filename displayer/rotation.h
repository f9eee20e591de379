// The screen rotation: W1.ANS, W2.ANS, ... in turn, one per logon, with the
// position kept in LAST.RAN.
#pragma once

#include "board/command_interpreter.h"
#include "board/settings.h"

namespace lumen {

// Shows the rotation screen of the position in LAST.RAN, if screen_count and
// the position are recognised, and advances the position: written before the
// screen, in the turn at LAST.RAN, and put back if the program ends before
// the screen has gone out, so that LAST.RAN changes as if it were written
// after it. A rewrite that fails is raised after the screen.
void rotation_step(const Settings& settings, const ScreenOptions& screens);

}  // namespace lumen
