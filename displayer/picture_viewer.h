// Easel: the picture viewer of LUMEN-3 /A.
#pragma once

namespace lumen {

// Runs the viewer until the caller quits; ends the program.
[[noreturn]] void picture_viewer();

}  // namespace lumen
