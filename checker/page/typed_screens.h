// The door's own screens that show a board's lists, Easel's picture list
// and the supporters list, as a caller's 80x25 terminal shows them once the
// door has drawn them: the bytes the door sends (its texts taken from
// displayer/list_screens), drawn by libvterm, whose cells are written again
// for the renderer. A list longer than the screen scrolls its top away, and
// Easel's command bar stands over what is on row 20, as on the caller's
// screen.
#pragma once

#include <string>
#include <string_view>

#include "checker/inventory.h"

namespace lumen::check {

// What LUMEN-3 /A sends for FILE.DEF's items, from the list screen's clear
// to its command bar (none when the list has no end marker: the door ends
// before it).
std::string easel_list_bytes(const Inventory::ListItems& items, bool ended);

// What LUMEN-3 /R sends for WHO.REG's names, from its clear to its prompt
// with `board_name` (only the title bar and the names when the list has no
// end marker).
std::string supporters_bytes(const Inventory::ListItems& names, bool ended, std::string_view board_name);

// What an 80x25 terminal shows once `bytes` (CP437, with the door's escape
// sequences) are drawn on it, as the renderer's input: each of the 25 rows
// placed and written cell by cell in its colours, bright backgrounds as
// blinking for a drawing with iCE colours.
std::string as_shown(std::string_view bytes);

}  // namespace lumen::check
