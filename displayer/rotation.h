// The screen rotation: W1.ANS, W2.ANS, ... in turn, one per logon, with the
// position kept in LAST.RAN.
#pragma once

#include "common/settings.h"

namespace lumen {

// Shows the rotation screen of the position in LAST.RAN, if screen_count and
// the position are recognised, and only then writes the next position.
void rotation_step(const Settings& settings);

}  // namespace lumen
