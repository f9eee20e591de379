// The rules of a board's files that the door and the board check both apply:
// the rotation's count, positions and screen names, the end markers of the
// lists, and the picture names Easel refuses. One test of each, so that the
// check reads a board exactly as LUMEN-3 does.
#pragma once

#include <string>
#include <string_view>

namespace lumen {

// The number of rotation screens screen_count gives: 5, 10, 15, 20, 25 or
// 30, compared as text ("05" and "7" are none), or 0.
int rotation_count(std::string_view screen_count);

// The position a LAST.RAN item names among `count` screens: the digits of 1
// to count exactly ("0", "05" and " 5 "-less forms are none), or 0.
int rotation_position(std::string_view item, int count);

// The file name of the rotation screen at `position`: "W7.ANS".
std::string rotation_screen(int position);

enum class NameRefusal {
  none,
  path,    // a drive, a directory (".", ".." included), a redirection or a pipe
  device,  // a name the system keeps for a device: CON, AUX, PRN, NUL, COM1-9, LPT1-9
};

// Why a caller's typed name may not be handed to TYPE, or `none`: it must
// name a plain file of the current directory. The interpreter ignores blanks
// around the name, and a device keeps its meaning with any extension
// ("NUL.TXT"), so both are looked through. A name of blanks only passes:
// TYPE complains itself.
NameRefusal refused_name(std::string_view name);

inline bool plain_file_name(std::string_view name) { return refused_name(name) == NameRefusal::none; }

// Whether a FILE.DEF item ends the picture list: "END" or "end" only.
inline bool picture_list_end(std::string_view item) { return item == "END" || item == "end"; }

// Whether a WHO.REG item ends the list: "END", "End" or "end".
bool supporters_list_end(std::string_view item);

}  // namespace lumen
