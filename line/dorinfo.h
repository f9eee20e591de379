// DORINFOx.DEF, RBBS-PC's drop file, which most hosts can write: x is the
// node (1 to 9, then letters), DORINFO1.DEF for any node.
//
// Thirteen lines: 1 BBS name, 2 and 3 the sysop's first and last name, 4 the
// COM port ("COM0" local), 5 the baud rate ("38400 BAUD,N,8,1"), 6 "0", 7
// and 8 the caller's first and last name (a host that keeps aliases writes
// the alias on 7 and leaves 8 empty), 9 where the caller lives, 10 the
// graphics mode (0 none, 1 ANSI; some write 2 for ANSI colour), 11 security
// level, 12 the minutes left, 13 the serial driver ("-1" or "0"; WWIV leaves
// the line out). On Linux a COM port is standard input and output.
#pragma once

#include <optional>
#include <string_view>

#include "line/drop_file.h"

namespace lumen {

// The node a DORINFOx.DEF's name gives, as door kits read it: 2 to 9 for
// the digit, 10 for 0, 10 to 35 for A to Z in either case; nullopt for any
// other name and for DORINFO1.DEF, which hosts write for any node
// (Synchronet's RBBS1 type, WWIV, Magicka).
std::optional<int> dorinfo_node(std::string_view file_name);

// Parses DORINFOx.DEF from its bytes; `node` is what its name gives. Needs
// its first 12 lines (up to the minutes left); line 13 and any empty line
// may be missing.
DropFileResult parse_dorinfo(std::string_view bytes, std::optional<int> node = std::nullopt);

}  // namespace lumen
