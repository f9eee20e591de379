// CHAIN.TXT, WWIV's drop file, which other hosts write too.
//
// Lines, as WWIV's bbs/dropfile.cpp documents them: 1 user number, 2 alias,
// 3 real name, 4 callsign, 5 age, 6 sex, 7 gold, 8 last logon date, 9 screen
// columns, 10 screen rows, 11 security level, 12 co-sysop, 13 sysop, 14 1 if
// ANSI, 15 1 if remote, 16 the seconds left, with a fraction ("2225.78",
// WWIV pads it with blanks: "    3540.00"), 17 the GFILES directory, 18 the
// DATA directory, 19 the day's log, 20 the baud rate ("KB" for a local
// caller), 21 the COM port, 22 system name, 23 sysop, and on to line 32
// (WWIV adds more). WWIV writes the baud rate line with CR LF and all the
// others with LF. It names no node.
#pragma once

#include <string_view>

#include "line/drop_file.h"

namespace lumen {

// Parses CHAIN.TXT from its bytes. Needs its first 16 lines (up to the
// seconds left); the rest may be empty or missing. The fraction of a second
// is dropped.
DropFileResult parse_chain_txt(std::string_view bytes);

}  // namespace lumen
