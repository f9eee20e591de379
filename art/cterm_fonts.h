// The fonts a CTerm-class client (SyncTERM and its kin) has built in, by the
// name a SAUCE record gives the font its picture was drawn in (TInfoS). The
// numbers are CTerm's own, for CSI 0 ; N SP D, which puts font N in the
// client's first font slot. No I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// CTerm's font 0: code page 437, the one a client starts in.
inline constexpr int kCtermDefaultFont = 0;

// CTerm's number for the font a SAUCE record names ("IBM VGA", "IBM VGA 850",
// "Amiga Topaz 1+", "C64 PETSCII shifted"), or none when CTerm has no such
// font. Names are compared as SAUCE writes them, letter case aside.
std::optional<int> cterm_font(std::string_view sauce_font);

// CSI 0 ; N SP D: font N in the first slot.
std::string cterm_font_selection(int font);

}  // namespace lumen
