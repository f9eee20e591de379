// The DOS colours for a UTF-8 caller: every reset light grey on black, the
// default colours the DOS ones, SGR sequences rewritten byte for byte and
// nothing else touched; the same however the art is split.
#include "art/dos_colours.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/screen_model.h"

namespace lumen {
namespace {

std::string converted(std::string_view art, std::size_t piece = 0) {
  DosColours dos;
  std::string out;
  if (piece == 0) piece = art.size() + 1;
  for (std::size_t at = 0; at < art.size(); at += piece) dos.convert(art.substr(at, piece), out);
  dos.finish(out);
  return out;
}

TEST(DosColours, ResetsAndDefaultsBecomeLightGreyOnBlack) {
  struct Case {
    const char* name;
    std::string art, expected;
  };
  const std::vector<Case> cases = {
      {"a reset", "\x1b[0mA", "\x1b[0;37;40mA"},
      {"an empty SGR", "\x1b[mA", "\x1b[0;37;40mA"},
      {"a reset with both colours after it", "\x1b[0;1;33;44m", "\x1b[0;1;33;44m"},
      {"a reset with one colour after it", "\x1b[0;1;33m\x1b[0;44m", "\x1b[0;1;33;40m\x1b[0;44;37m"},
      {"a colour before the reset counts for nothing", "\x1b[31;0m", "\x1b[31;0;37;40m"},
      {"an empty parameter is a reset", "\x1b[;5m\x1b[1;m", "\x1b[0;5;37;40m\x1b[1;0;37;40m"},
      {"leading zeros", "\x1b[00;31m", "\x1b[00;31;40m"},
      {"a colour without its numbers after a reset", "\x1b[0;38m\x1b[0;48;5m", "\x1b[0;37;40;38m\x1b[0;37;40;48;5m"},
      {"colours of 256 and 24 bits after a reset", "\x1b[0;38;5;3;48;2;1;2;3m", "\x1b[0;38;5;3;48;2;1;2;3m"},
      {"the default colours", "\x1b[39m\x1b[49m\x1b[1;39;49m", "\x1b[37m\x1b[40m\x1b[1;37;40m"},
      {"no reset: unchanged", "\x1b[1;31;44mA\x1b[5m", "\x1b[1;31;44mA\x1b[5m"},
      {"the numbers of 256-colour and 24-bit colours", "\x1b[38;5;0m\x1b[48;2;0;39;49m\x1b[38;5;0;0m",
       "\x1b[38;5;0m\x1b[48;2;0;39;49m\x1b[38;5;0;0;37;40m"},
      {"sub-parameters", "\x1b[38:2::0:0:0m\x1b[48:5:0m", "\x1b[38:2::0:0:0m\x1b[48:5:0m"},
      {"private and intermediate sequences", "\x1b[?0m\x1b[0 m\x1b[0J", "\x1b[?0m\x1b[0 m\x1b[0J"},
      {"strings and text", "\x1b]0;\x07\x1bP0m\x1b\\0m", "\x1b]0;\x07\x1bP0m\x1b\\0m"},
      {"a control inside a reset goes before it", "\x1b[0\r;1m", "\r\x1b[0;1;37;40m"},
      {"a sequence cut short passes", "\x1b[0\x1b[1m", "\x1b[0\x1b[1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(converted(c.art), c.expected) << "whole";
    EXPECT_EQ(converted(c.art, 1), c.expected) << "a byte at a time";
    EXPECT_EQ(converted(c.art, 3), c.expected) << "in pieces of 3";
  }
}

// Random SGR sequences, each followed by a character or an erase: drawn by
// libvterm, every cell of the rewritten art shows the colours of the
// original's, the terminal's own read as light grey on black, and none the
// art drew takes the terminal's own.
TEST(DosColours, EveryCellAsTheOriginalShowsItInDosColours) {
  // (Not 38 or 48;5 without their numbers: libvterm 0.1.4 reads the numbers
  // of the sequence before for them.)
  const std::vector<std::string> items = {"0",      "",       "00",         "1",          "5",    "7",     "22",
                                          "25",     "31",     "37",         "39",         "44",   "49",    "97",
                                          "104",    "38;5;3", "38;5;0",     "48;2;1;2;3", "48;2;0;49;0", "38;7",
                                          "38:5:2", "48:2::1:2:3"};
  std::mt19937 random(21);
  for (int round = 0; round < 300; ++round) {
    std::string art = "\x1b[0m";  // (what comes before the art's first reset is left alone)
    for (int cell = 0; cell < 120; ++cell) {
      art += "\x1b[";
      const int count = static_cast<int>(random() % 3);  // (libvterm holds 16 numbers)
      for (int i = 0; i < count; ++i) art += (i > 0 ? ";" : "") + items[random() % items.size()];
      art += 'm';
      const auto what = random() % 10;
      art += what == 0 ? "\x1b[K" : what == 1 ? "\x1b[K\r\n" : "x";
    }
    const std::string dos = converted(art);
    test::ScreenModel before, after;
    before.draw(art);
    after.draw(dos);
    const auto [last_row, last_col] = before.cursor();  // the art drew every cell before it
    SCOPED_TRACE(art);
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(after.fg(row, col), before.fg(row, col)) << "row " << row << ", column " << col;
        ASSERT_EQ(after.bg(row, col), before.bg(row, col)) << "row " << row << ", column " << col;
        ASSERT_EQ(after.reverse(row, col), before.reverse(row, col)) << "row " << row << ", column " << col;
        if (row < last_row || (row == last_row && col < last_col)) {
          ASSERT_FALSE(after.own_colours(row, col)) << "row " << row << ", column " << col;
        }
      }
    }
  }
}

TEST(DosColours, AnUnchangedPieceGoesOnWithoutACopy) {
  DosColours dos;
  std::string room;
  const std::string art = "\x1b[1;31mA\x1b[44mB" + std::string(200, 'x');
  const std::string_view out = dos.convert_piece(art, room);
  EXPECT_EQ(out, art);
  EXPECT_EQ(out.data(), art.data()) << "the piece itself";
  const std::string reset = "ab\x1b[mcd";
  EXPECT_EQ(dos.convert_piece(reset, room), "ab\x1b[0;37;40mcd");
}

}  // namespace
}  // namespace lumen
