// The art fitter: 80-column art (or the SAUCE width) drawn on a wider
// terminal as on its own width. Exact bytes for each rule, the same output
// however the art is split, and libvterm drawing the result on 132 columns.
#include "art/art_fitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_model.h"

namespace lumen {
namespace {

std::string fitted(std::string_view art, int width, Charset encoding = Charset::cp437) {
  ArtFitter fitter(width, encoding);
  std::string out;
  fitter.fit(art, out);
  fitter.finish(out);
  return out;
}

struct Case {
  const char* name;
  int width;
  std::string art, expected;
};

TEST(ArtFitter, BreaksAndClampsAsTheArtsTerminal) {
  const std::vector<Case> cases = {
      {"a full row waits for the next character", 4, "abcd", "abcd"},
      {"rows without CR LF", 4, "abcdefghij", "abcd\r\nefgh\r\nij"},
      {"a full row with its own CR LF", 4, "abcd\r\nefgh\r\n", "abcd\r\nefgh\r\n"},
      {"colours do not end the pending wrap", 4, "abcd\x1b[1;31me", "abcd\x1b[1;31m\r\ne"},
      {"cursor forward past the last column", 4, "ab\x1b[5C", "ab\x1b[1C"},
      {"cursor forward to the last column", 4, "ab\x1b[1Cx", "ab\x1b[1Cx"},
      {"cursor forward by default", 4, "ab\x1b[C", "ab\x1b[C"},
      {"cursor forward with nowhere to go", 4, "abc\x1b[9Cx", "abcx"},
      {"cursor forward while the wrap is pending", 4, "abcd\x1b[3Ce", "abcd\be"},
      {"horizontal position relative", 4, "a\x1b[7a", "a\x1b[2a"},
      {"column absolute", 4, "\x1b[9G\x1b[G\x1b[3`\x1b[5`", "\x1b[4G\x1b[G\x1b[3`\x1b[4`"},
      {"cursor position past the last column", 4, "\x1b[3;100H\x1b[;9f\x1b[2;3H\x1b[7H", "\x1b[3;4H\x1b[;4f\x1b[2;3H\x1b[7H"},
      {"cursor position ends the pending wrap", 4, "abcd\x1b[2;1Hx", "abcd\x1b[2;1Hx"},
      {"line feed while the wrap is pending", 4, "abcd\ne", "abcd\b\ne"},
      {"backspace while the wrap is pending", 4, "abcd\bx", "abcd\b\bx"},
      {"up and down keep the column", 4, "abcd\x1b[Ae\x1b[Bf", "abcd\b\x1b[Ae\b\x1b[Bf"},
      {"cursor back", 4, "abc\x1b[9Dxyzw", "abc\x1b[9Dxyzw"},
      {"next line", 4, "abcd\x1b[Ewxyz", "abcd\x1b[Ewxyz"},
      {"tab within the row", 10, "\tx", "\tx"},
      {"tab past the last column", 10, "abcdefgh\tx", "abcdefgh\x1b[1Cx"},
      {"tab at the last column", 10, "abcdefghij\tx", "abcdefghij\bx"},
      {"erase in line at the pending wrap", 4, "abcd\x1b[Ke", "abcd\b\x1b[K\r\ne"},
      {"clear screen homes", 4, "ab\x1b[2Jcdef", "ab\x1b[2J\x1b[Hcdef"},
      {"erase below does not move", 4, "ab\x1b[Jcde", "ab\x1b[Jcd\r\ne"},
      {"save and restore", 4, "ab\x1b[scdefg\x1b[uh", "ab\x1b[scd\r\nefg\x1b[uh"},
      {"DEC save and restore", 4, "ab\x1b" "7cdefg\x1b" "8h", "ab\x1b" "7cd\r\nefg\x1b" "8h"},
      {"saving at the pending wrap", 4, "abcd\x1b" "7e", "abcd\b\x1b" "7\r\ne"},
      {"restore ends the pending wrap", 4, "a\x1b[sbcd\x1b[ue", "a\x1b[sbcd\x1b[ue"},
      {"private and intermediate sequences do not move", 4, "abcd\x1b[?25l\x1b[0;1 De", "abcd\x1b[?25l\x1b[0;1 D\r\ne"},
      {"a string takes no columns", 4, "ab\x1b]0;a title\x07" "cde", "ab\x1b]0;a title\x07" "cd\r\ne"},
      {"a string ended by ST", 4, "ab\x1bP1$r\x1b\\cde", "ab\x1bP1$r\x1b\\cd\r\ne"},
      {"a string cut short by ESC: the ESC begins the next sequence", 4, "ab\x1b]0;t\x1b[5Cx", "ab\x1b]0;t\x1b[1Cx"},
      {"a control inside a sequence acts", 4, "ab\x1b[\r3Cx", "ab\x1b[\r3Cx"},
      {"a control inside a sequence that needs a BS goes first", 4, "abcd\x1b[\n1D", "abcd\b\n\x1b[1D"},
      {"a TAB inside a sequence past the last column goes first, as a move", 10, "abcdefgh\x1b[\t1m", "abcdefgh\x1b[1C\x1b[1m"},
      {"DEL and other controls take no column", 4, "a\x7f\x07" "b\x01" "cde", "a\x7f\x07" "b\x01" "cd\r\ne"},
      {"reset", 4, "abc\x1b" "cabcde", "abc\x1b" "cabcd\r\ne"},
      {"a sequence too long is given up", 4,
       "\x1b[" + std::string(70, '1') + "Cab", "\x1b[" + std::string(70, '1') + "Cab"},
      {"a sequence cut off by a byte of art", 4, "\x1b[3\xdb" "bcde", "\x1b[3\xdb" "bcd\r\ne"},
      {"a lone ESC at the end", 4, "ab\x1b", "ab\x1b"},
      {"width 1", 1, "abc", "a\r\nb\r\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(fitted(c.art, c.width), c.expected) << c.name;
}

TEST(ArtFitter, Utf8CharactersTakeOneColumnEach) {
  EXPECT_EQ(fitted("─═█▓x▒", 4, Charset::utf8), "─═█▓\r\nx▒");
  EXPECT_EQ(fitted("é\xdb\xb1", 2, Charset::utf8), "é\xdb\xb1");
  // The same bytes are six CP437 characters.
  EXPECT_EQ(fitted("\xc3\xa9\xdb\xb1", 2), "\xc3\xa9\r\n\xdb\xb1");
}

TEST(ArtFitter, AnySplitGivesTheSameOutput) {
  const std::string art =
      "\x1b[0;1;33;44m" + std::string(85, '\xdb') + "\x1b[2;100H\x1b[5Cab\tc\x1b]0;t\x07" "d\x1b[s" +
      std::string(79, '\xb1') + "\x1b[u\x1b" "7\x1b[?7h\x1b" "8\r\n\x1b[2J" + std::string(160, 'x') + "\x1b[K\n";
  const std::string whole = fitted(art, 80);
  for (std::size_t split = 0; split <= art.size(); ++split) {
    ArtFitter fitter;
    std::string out;
    fitter.fit(std::string_view(art).substr(0, split), out);
    fitter.fit(std::string_view(art).substr(split), out);
    fitter.finish(out);
    ASSERT_EQ(out, whole) << "split at " << split;
  }
  ArtFitter fitter;
  std::string out;
  for (const char b : art) fitter.fit(std::string_view(&b, 1), out);
  fitter.finish(out);
  EXPECT_EQ(out, whole) << "a byte at a time";
}

// An OSC cut short by ESC does not take that ESC with it: the cursor
// forward after it stops at the art's last column on the wide terminal as on
// the art's own.
TEST(ArtFitter, AStringCutShortByEscKeepsTheSequenceAfterIt) {
  const std::string art = std::string(78, 'a') + "\x1b]0;t\x1b[5CX\r\nY";
  test::ScreenModel wide(25, 132, true);
  wide.draw(fitted(art, 80));
  test::ScreenModel narrow(25, 80, true);
  narrow.draw(art);
  EXPECT_EQ(narrow.text(1, 80, 1), "X");
  EXPECT_EQ(wide.text(1, 80, 1), "X") << wide.screen();
  EXPECT_EQ(wide.text(1, 81, 52), std::string(52, ' '));
  EXPECT_EQ(wide.text(2, 1, 1), "Y");
}

TEST(ArtFitter, WidthForTheTerminal) {
  EXPECT_EQ(fitting_width(0, 132), 80);
  EXPECT_EQ(fitting_width(0, 81), 80);
  EXPECT_EQ(fitting_width(0, 80), std::nullopt);
  EXPECT_EQ(fitting_width(0, 40), std::nullopt);
  EXPECT_EQ(fitting_width(0, 0), std::nullopt);  // nobody knows
  EXPECT_EQ(fitting_width(132, 200), 132);
  EXPECT_EQ(fitting_width(132, 132), std::nullopt);
  EXPECT_EQ(fitting_width(132, 100), 80);  // no room for 132: as on 80 columns
  EXPECT_EQ(fitting_width(40, 132), 80);
  EXPECT_EQ(fitting_width(80, 132), 80);
}

// Five rows of 80 characters, A to E, without a CR LF between them, as the
// common editors save full rows; then a row clamped by a cursor forward.
TEST(ArtFitter, EightyColumnArtStaysWholeOn132Columns) {
  std::string art = "\x1b[2J\x1b[H";
  for (char row = 'A'; row <= 'E'; ++row) art += "\x1b[1;3" + std::string(1, static_cast<char>('1' + row - 'A')) + "m" + std::string(80, row);
  art += "\x1b[0mF\x1b[200CG";

  test::ScreenModel wide(37, 132, true);
  wide.draw(fitted(art, 80));
  test::ScreenModel narrow(25, 80, true);
  narrow.draw(art);
  for (int row = 1; row <= 6; ++row) {
    EXPECT_EQ(wide.text(row, 1, 80), narrow.text(row, 1, 80)) << "row " << row << "\n" << wide.screen();
    EXPECT_EQ(wide.text(row, 81, 52), std::string(52, ' ')) << "row " << row;
    EXPECT_EQ(wide.fg(row, 40), narrow.fg(row, 40)) << "row " << row;
  }
  EXPECT_EQ(wide.text(1, 1, 80), std::string(80, 'A'));
  EXPECT_EQ(wide.text(5, 1, 80), std::string(80, 'E'));
  EXPECT_EQ(wide.text(6, 80, 1), "G");
  EXPECT_EQ(wide.fg(3, 1), 14);  // row C in bold brown: yellow
  EXPECT_EQ(wide.text(7, 1, 1), " ");

  // Unfitted, the rows run on: A and B share row 1.
  test::ScreenModel unfitted(37, 132, true);
  unfitted.draw(art);
  EXPECT_EQ(unfitted.text(1, 81, 52), std::string(52, 'B'));
}

}  // namespace
}  // namespace lumen
