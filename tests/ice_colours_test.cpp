// iCE colours on a terminal with bright backgrounds: the art's SGR
// sequences rewritten byte for byte, and what libvterm then draws.
#include "art/ice_colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_model.h"

namespace lumen {
namespace {

std::string converted(std::string_view art) {
  IceColours ice;
  std::string out;
  ice.convert(art, out);
  ice.finish(out);
  return out;
}

TEST(IceColours, RewritesBlinkIntoBrightBackgrounds) {
  struct Case {
    const char* name;
    std::string art, expected;
  };
  const std::vector<Case> cases = {
      {"blink then background", "\x1b[5;41mX", "\x1b[101mX"},
      {"background then blink", "\x1b[41;5mX", "\x1b[101mX"},
      {"rapid blink", "\x1b[6;42m", "\x1b[102m"},
      {"blink on the default background (black)", "\x1b[5mX", "\x1b[100mX"},
      {"other attributes kept in place", "\x1b[1;5;33;44m", "\x1b[1;33;104m"},
      {"a background while blink is on", "\x1b[5m\x1b[42m", "\x1b[100m\x1b[102m"},
      {"blink off brings the background back", "\x1b[5;44mA\x1b[25mB", "\x1b[104mA\x1b[44mB"},
      {"reset ends blink", "\x1b[5;44mA\x1b[0mB", "\x1b[104mA\x1b[0mB"},
      {"empty reset ends blink", "\x1b[5;44mA\x1b[mB", "\x1b[104mA\x1b[mB"},
      {"reset then blink", "\x1b[0;5;40m", "\x1b[0;100m"},
      {"blink then reset", "\x1b[5;0m", "\x1b[0m"},
      {"the default background while blinking", "\x1b[5;41;49m", "\x1b[100m"},
      {"a bright background as given", "\x1b[5;104m\x1b[25m", "\x1b[104m"},
      {"blink off with nothing blinking says nothing", "A\x1b[25mB", "AB"},
      {"no blink, no background: unchanged", "\x1b[1;31mA\x1b[0m\x1b[m", "\x1b[1;31mA\x1b[0m\x1b[m"},
      {"a blink-free background unchanged in value", "\x1b[44m\x1b[1;44m", "\x1b[44m\x1b[1;44m"},
      {"256-colour foreground: its 5 is no blink", "\x1b[38;5;5m", "\x1b[38;5;5m"},
      {"256-colour background is not brightened", "\x1b[5;48;5;17m", "\x1b[48;5;17m"},
      {"leading zeros", "\x1b[05;041m", "\x1b[101m"},
      {"a colour without its numbers sets none", "\x1b[5;41m\x1b[48m\x1b[25m", "\x1b[101m\x1b[48m\x1b[41m"},
      {"ESC 8 puts back the colours ESC 7 saved", "\x1b" "7\x1b[5;46mA\x1b" "8\x1b[25mB", "\x1b" "7\x1b[106mA\x1b" "8B"},
      {"other sequences unchanged", "\x1b[?33h\x1b[2J\x1b[5C\x1b]0;5m\x07", "\x1b[?33h\x1b[2J\x1b[5C\x1b]0;5m\x07"},
      {"a control inside the sequence goes out before it", "\x1b[5\r;41m", "\r\x1b[101m"},
      {"a control inside a sequence left alone stays in place", "\x1b[1\r;31m", "\x1b[1\r;31m"},
      {"a sequence cut short passes", "\x1b[5;4\x1b[1m", "\x1b[5;4\x1b[1m"},
      {"ESC cuts an OSC or DCS string short and begins colours", "\x1b]0;\x1b[5m\x07\x1bP\x1b[5;41m\x1b\\", "\x1b]0;\x1b[100m\x07\x1bP\x1b[101m\x1b\\"},
      {"a sequence too long passes", "\x1b[" + std::string(70, '5') + "m", "\x1b[" + std::string(70, '5') + "m"},
  };
  for (const Case& c : cases) EXPECT_EQ(converted(c.art), c.expected) << c.name;
}

TEST(IceColours, AnySplitGivesTheSameOutput) {
  const std::string art = "\x1b[0;1;5;33;44mAB\x1b[25mC\x1b[5m\x1b[41mD\x1b[0mE\x1b[?33h\x1b[38;5;5;48;5;1mF";
  const std::string whole = converted(art);
  for (std::size_t split = 0; split <= art.size(); ++split) {
    IceColours ice;
    std::string out;
    ice.convert(std::string_view(art).substr(0, split), out);
    ice.convert(std::string_view(art).substr(split), out);
    ice.finish(out);
    ASSERT_EQ(out, whole) << "split at " << split;
  }
}

TEST(IceColours, ATerminalShowsBrightBackgroundsAndNoBlink) {
  const std::string art = "\x1b[0;5;37;44mA\x1b[46mB\x1b[25mC\x1b[0;1;5mD";
  test::ScreenModel plain(art);
  EXPECT_EQ(plain.bg(1, 1), 1);
  EXPECT_EQ(plain.fg(1, 1), 7 + 16);  // blinking, unconverted

  test::ScreenModel screen(converted(art));
  EXPECT_EQ(screen.text(1, 1, 4), "ABCD");
  const std::vector<std::pair<int, int>> cells = {{7, 9}, {7, 11}, {7, 3}, {15, 8}};  // (fg, bg) of A B C D
  for (int col = 1; col <= 4; ++col) {
    EXPECT_EQ(screen.fg(1, col), cells[static_cast<std::size_t>(col - 1)].first) << "column " << col;
    EXPECT_EQ(screen.bg(1, col), cells[static_cast<std::size_t>(col - 1)].second) << "column " << col;
  }
}

}  // namespace
}  // namespace lumen
