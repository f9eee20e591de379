// The character set of the locale the program runs in.
#pragma once

namespace lumen {

// True when the locale's character set is UTF-8 (setlocale(LC_CTYPE, "")
// is called first): what the programs send without --charset, and how
// LUMCHECK shows the CP437 texts of a board.
bool locale_takes_utf8();

}  // namespace lumen
