// The highlight-bar menu of LUMSETUP.
#pragma once

#include <string>
#include <vector>

namespace lumen {

// Draws items[1..last] from (row, col) in fg on bg, with items[0] as a title
// centred above them (in the colours current at the call) unless it is empty
// or row is 1. The user moves the bar (light red on black) with Up/Down,
// Home/PgUp, End/PgDn, wrapping at both ends, or types an entry's first
// character (the lowest-numbered match wins); Enter and Escape accept the
// highlighted entry. On return `choice` is the entry chosen, every entry is
// padded with blanks to the common width, and the colours are fg on bg.
// A call with bad parameters prints "BAD PARAMETER(S) IN MENU CALL", waits
// for a key and changes nothing.
void Menu(std::vector<std::string>& items, float row, float col, float fg, float bg, float& choice);

}  // namespace lumen
