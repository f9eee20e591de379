// DOS colours for callers whose terminals take UTF-8: a screen's resets are
// light grey on black and its default colours DOS's, so that art which
// resets and then clears or skips cells leaves no holes of a light terminal
// background; CP437 callers get the art's bytes as they are.
#include "art/dos_colours.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen {
namespace {

std::string converted(std::string_view art, std::size_t piece) {
  DosColours dos;
  std::string out;
  for (std::size_t at = 0; at < art.size(); at += piece) dos.convert(art.substr(at, piece), out);
  dos.finish(out);
  return out;
}

TEST(DosColours, ResetsAndDefaultColoursBecomeDosOnes) {
  struct Case {
    std::string art, shown;
  };
  const std::vector<Case> cases = {
      {"\x1b[m", "\x1b[0;37;40m"},
      {"\x1b[0m", "\x1b[0;37;40m"},
      {"\x1b[;1;33m", "\x1b[0;37;40;1;33m"},
      {"\x1b[0;1;33;44mX", "\x1b[0;37;40;1;33;44mX"},
      {"\x1b[39;49m", "\x1b[37;40m"},
      {"\x1b[1;31m", "\x1b[1;31m"},                          // no reset: as it came
      {"\x1b[38;5;0;48;5;49m", "\x1b[38;5;0;48;5;49m"},        // colour numbers are no resets
      {"\x1b[38;2;0;39;49;0m", "\x1b[38;2;0;39;49;0;37;40m"},  // after R;G;B, a reset again
      {"\x1b[38:5:0m", "\x1b[38:5:0m"},
      {"\x1b[0x", "\x1b[0x"},                                // no SGR
      {"\x1b[?0m", "\x1b[?0m"},                              // a private marker
      {"\x1b[0;+1m", "\x1b[0;+1m"},                            // a parameter after an intermediate
      {"\x1b[0;1;33;44;9m", "\x1b[0;37;40;1;33;44;9m"},        // a reset first, then a 9
      {"\x1b[0\rm", "\x1b[0\rm"},                            // a control inside: as it came
      {"\x1b]0;\x1b[0m\x07", "\x1b]0;\x1b[0;37;40m\x07"},    // ESC ends the string, the SGR is one
      {"A\x1b[0mB\x1b[0mC", "A\x1b[0;37;40mB\x1b[0;37;40mC"},
      {"\x1b[0", "\x1b[0"},                                  // cut off by the end
  };
  for (const Case& k : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}}) {
      EXPECT_EQ(converted(k.art, piece), k.shown) << k.art << " in pieces of " << piece;
    }
  }
}

}  // namespace

namespace test {
namespace {

// On the terminal: cells cleared after a reset are black for a UTF-8
// caller, the terminal's own for a CP437 one, whose bytes are unchanged.
TEST(DosColoursOnTheTerminal, ClearedCellsAreBlackForUtf8Callers) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  const std::string art = "\x1b[2J\x1b[H\x1b[1;33;44mTOP\x1b[m\x1b[K\r\n\x1b[49mMID\x1b[0m";
  board.write("W1.ANS", art);
  for (const std::string locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    board.write("LAST.RAN", "1\r\n");
    RunOptions options = in(board);
    options.locale = locale;
    auto run = start_lumen3(board, {}, options);
    ASSERT_TRUE(run->wait_for_text(2, 1, "MID")) << run->screen();
    const bool utf8 = locale == "C.UTF-8";
    EXPECT_EQ(run->default_bg(1, 10), !utf8) << "erased after the reset";
    EXPECT_EQ(run->bg(1, 10), 0);
    EXPECT_EQ(run->fg(2, 1), 7);
    EXPECT_EQ(run->default_bg(2, 1), !utf8) << "SGR 49";
    EXPECT_EQ(run->output().find(art) != std::string::npos, !utf8) << "CP437 bytes unchanged";
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0);
  }
}

}  // namespace
}  // namespace test
}  // namespace lumen
