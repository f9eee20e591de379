// The names Easel refuses to hand to TYPE, in-process: paths, redirections,
// devices under any extension and case, hidden names; and the plain names
// beside them that must still pass.
#include <gtest/gtest.h>

#include <string>

#include "board/board_rules.h"

namespace lumen {
namespace {

const char* refusal_name(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::none: return "none";
    case NameRefusal::path: return "path";
    case NameRefusal::device: return "device";
  }
  return "?";
}

TEST(PictureNames, RefusedNames) {
  struct Case {
    std::string name;
    NameRefusal refusal;
  };
  const Case cases[] = {
      // Plain names of the current directory, and blanks only (TYPE complains itself).
      {"FIRE", NameRefusal::none},
      {"fire.ans", NameRefusal::none},
      {"  FIRE  ", NameRefusal::none},
      {"CONSOLE", NameRefusal::none},
      {"COM10", NameRefusal::none},
      {"COM0", NameRefusal::none},
      {"LPT", NameRefusal::none},
      {"NULL.ANS", NameRefusal::none},
      {"A.CON", NameRefusal::none},
      {"FIRE.", NameRefusal::none},
      {"", NameRefusal::none},
      {"   ", NameRefusal::none},
      // A drive, a directory, a redirection or a pipe.
      {"../SECRET", NameRefusal::path},
      {"..\\SECRET", NameRefusal::path},
      {"sub/FIRE", NameRefusal::path},
      {"sub\\FIRE", NameRefusal::path},
      {"C:FIRE", NameRefusal::path},
      {"C:\\FIRE", NameRefusal::path},
      {"/etc/hostname", NameRefusal::path},
      {"..", NameRefusal::path},
      {".", NameRefusal::path},
      {" .. ", NameRefusal::path},
      {"FIRE>OUT", NameRefusal::path},
      {"FIRE<LAWN", NameRefusal::path},
      {"FIRE|LAWN", NameRefusal::path},
      {"CON/X", NameRefusal::path},
      // No DOS name begins with a dot: on the board only hidden files do.
      {".LAST.RAN.aB3dE9", NameRefusal::path},
      {".last.ran.lock", NameRefusal::path},
      {" .HIDDEN", NameRefusal::path},
      {".ANS", NameRefusal::path},
      // A device, whatever its case, blanks around it or extension.
      {"CON", NameRefusal::device},
      {"con", NameRefusal::device},
      {"Nul.txt", NameRefusal::device},
      {"LPT1.ANS", NameRefusal::device},
      {"aux", NameRefusal::device},
      {"PRN", NameRefusal::device},
      {"COM1", NameRefusal::device},
      {"com9.x", NameRefusal::device},
      {"lpt9", NameRefusal::device},
      {"lPt5", NameRefusal::device},
      {" con", NameRefusal::device},
      {"con ", NameRefusal::device},
      {"NUL.tar.gz", NameRefusal::device},
      {"CON .ANS", NameRefusal::device},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(refusal_name(refused_name(c.name)), refusal_name(c.refusal)) << "'" << c.name << "'";
    EXPECT_EQ(plain_file_name(c.name), c.refusal == NameRefusal::none) << "'" << c.name << "'";
  }
}

}  // namespace
}  // namespace lumen
