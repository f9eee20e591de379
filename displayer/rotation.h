// The screen rotation: W1.ANS, W2.ANS, ... in turn, one per logon, with the
// position kept in LAST.RAN.
#pragma once

#include <string>
#include <string_view>

#include "common/settings.h"

namespace lumen {

// The number of rotation screens screen_count gives: 5, 10, 15, 20, 25 or
// 30, compared as text ("05" and "7" are none), or 0.
int rotation_count(std::string_view screen_count);

// The position a LAST.RAN item names among `count` screens: a number from 1
// to count written exactly as its digits ("0", "05", "+5" and "5.0" name
// none), or 0.
int rotation_position(std::string_view item, int count);

// The file name of the rotation screen at `position`: "W7.ANS".
std::string rotation_screen(int position);

// Shows the rotation screen of the position in LAST.RAN, if screen_count and
// the position are recognised, and advances the position: written before the
// screen, in the turn at LAST.RAN, and put back if the program ends before
// the screen has gone out, so that LAST.RAN changes as if it were written
// after it. A rewrite that fails is raised after the screen.
void rotation_step(const Settings& settings);

}  // namespace lumen
