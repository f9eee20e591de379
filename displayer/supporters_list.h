// LUMEN-3 /R: the board's supporters list from WHO.REG.
#pragma once

#include <string_view>

namespace lumen {

// Whether a WHO.REG item ends the list: "END", "End" or "end".
bool supporters_list_end(std::string_view item);

// Shows the list and waits for Enter; ends the program.
[[noreturn]] void supporters_list();

}  // namespace lumen
