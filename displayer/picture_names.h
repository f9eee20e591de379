// The names Easel accepts from a caller, and the end of its picture list:
// the one test of each that both the viewer and the board check apply.
#pragma once

#include <string_view>

namespace lumen {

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

}  // namespace lumen
