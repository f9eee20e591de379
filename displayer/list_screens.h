// The two screens of LUMEN-3 that show a board's lists, Easel's picture
// list (/A) and the supporters list (/R): their fixed texts, colours and
// rows, written once for the door and for LUMCHECK's page, which draws
// them as callers see them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "board/credits.h"

namespace lumen::list_screens {

// Easel's list screen: the title and credit bars in 14 on 1 (each padded
// to 80 columns), an empty row, then FILE.DEF's items in 14 on 0, one a
// row from row 4; the command bar is drawn on row 20 over whatever stands
// there.
inline constexpr std::string_view kEaselTitle = "           Easel Version 1 For Searchlight Bulletin Board Systems.";
inline std::string easel_credit() {
  return "           Easel is made by " + std::string(credits::maker) + " for the callers of your board";
}
inline constexpr int kEaselFirstItemRow = 4;
inline constexpr int kEaselBarRow = 20;

struct BarPiece {
  std::string_view text;
  int fg;
  int bg;
};
// The command bar from column 1, piece by piece; the caller types at
// column 21.
inline constexpr std::array<BarPiece, 8> kEaselBar = {{
    {" V", 13, 1},
    {"iew ", 14, 1},
    {" ", 14, 0},
    {" H", 13, 1},
    {"elp ", 14, 1},
    {" ", 14, 0},
    {" Q", 13, 1},
    {"uit ", 14, 1},
}};

// The supporters list: the title bar in 14 on 1, an empty row, WHO.REG's
// names in 11 on 0 from row 3, an empty row, the thanks bar in 14 on 1, an
// empty row in 12 on 0, the credit and version lines in 11 on 0, and the
// prompt in 12 on 0, which ends with the board's name.
inline constexpr std::string_view kSupportersTitle =
    " Lumen Version 3.01 /R Option:  Who is Enrolled to this Bulletin Board System";
inline constexpr std::string_view kSupportersThanks =
    " The Sysop would like to thank these following users For enrolling to the BBS";
inline std::string supporters_credit() {
  return "                  Lumen is made by " + std::string(credits::maker) + ", home board " +
         std::string(credits::home_board);
}
inline constexpr std::string_view kSupportersVersion = "                      Lumen Version 3.01 Option Lumen /R";
inline constexpr std::string_view kSupportersPrompt = "             Press Enter to Return to ";
inline constexpr int kSupportersFirstNameRow = 3;
// The rows below the names: empty, thanks bar, empty, credit, version, prompt.
inline constexpr int kSupportersRowsAfterNames = 6;

}  // namespace lumen::list_screens
