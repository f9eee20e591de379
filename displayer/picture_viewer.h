// Easel: the picture viewer of LUMEN-3 /A.
#pragma once

#include "board/command_interpreter.h"

namespace lumen {

// Runs the viewer until the caller quits; ends the program.
// Pictures are drawn as `screens` says.
[[noreturn]] void picture_viewer(const ScreenOptions& screens);

}  // namespace lumen
