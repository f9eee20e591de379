// LUMEN-3 /R: the board's supporters list from WHO.REG.
#pragma once

#include <string_view>

namespace lumen {

// Shows the list and waits for Enter; ends the program.
[[noreturn]] void supporters_list();

}  // namespace lumen
