// DOOR.SYS, in both of its forms; told apart by line 1.
//
// The GAP form (the "standard" DOOR.SYS of GAP, PCBoard's kin, Wildcat! and
// most hosts since) begins with the COM port, "COM1:" or "COM0:" for a local
// caller (WWIV leaves the colon out; OpenDoors reads "COM0:STDIO" and
// "COM0:SOCKETn" too). Its 52 lines hold, among the rest: 4 the node, 10 the
// caller's full name, 18 the seconds left, 19 the minutes left, 20 the
// graphics mode (GR graphics, NG none, 7E a 7-bit caller; RIP), 21 the page
// length, 36 the alias. Some hosts write only its first 31 lines, followed
// by blank lines (Synchronet's "GAP" type).
//
// The DoorWay form has 5 lines (a 6th, the alarm, may follow): 1 the
// caller's name, 2 the COM port (0 local), 3 the baud rate, 4 the minutes
// left, 5 G for graphics, M for mono.
//
// On Linux a COM port is the door's standard input and output.
#pragma once

#include <string_view>

#include "line/drop_file.h"

namespace lumen {

// Parses DOOR.SYS from its bytes. The GAP form needs its first 20 lines (up
// to the graphics mode), the DoorWay form its 5; the rest may be empty or
// missing. Seconds on line 18 win over minutes on line 19 unless they stand
// at 32767, where hosts cut off a 16-bit count.
DropFileResult parse_door_sys(std::string_view bytes);

}  // namespace lumen
