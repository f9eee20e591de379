// Callers without ANSI (--ansi=off, or a drop file that says so): every
// screen reaches them as text alone, from its NAME.ASC twin where the board
// has one, and Lumen's own screens go out without colours or cursor moves,
// a clear screen a form feed, so that a plain terminal or a screen reader
// reads them in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/art_samples.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kArt = "\x1b[2J\x1b[1;1H\x1b[0;1;33;44mTOP\x1b[5CSECRET\x1b]0;title\x07\r\n\x1b[31m\xdb\xdb END\x07\x1b[0m";

class PlainCallers : public ::testing::Test {
 protected:
  void SetUp() override {
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Night Owl BBS"));
    board.write("LAST.RAN", "1\r\n");
    board.write("W1.ANS", kArt + sauce_record(80));
  }
  PipedResult logon(const std::vector<std::string>& args, const std::string& locale = "C") {
    RunOptions options = in(board);
    options.locale = locale;
    return run_piped(LUMEN3_PATH, args, options, "y\r\r");
  }
  Board board;
};

// Each piece of `texts` comes in `out`, in this order.
void expect_in_order(const std::string& out, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "\"" << text << "\" after byte " << at << " of:\n" << out;
    at = found + text.size();
  }
}

// The logon as text: no ESC anywhere (not even the reset of the colours at
// the end), form feeds for the clears, the banner, the question, the
// screen's text with its saved blanks and without its sequences, strings or
// bell, then the closing banner; the rotation moves on as for anyone.
TEST_F(PlainCallers, TheLogonIsTextAlone) {
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    board.write("LAST.RAN", "1\r\n");
    const PipedResult run = logon({"--ansi=off"}, locale);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << "no bell";
    const std::string blocks = locale == "C" ? "\xdb\xdb" : "██";
    expect_in_order(run.out, {"\f", " Lumen Version 3.01  ", "\r\n", " Would you like to see the Login Screen? (Y/n) -> ",
                              "TOP     SECRET\r\n" + blocks + " END", "\f",
                              " [Vireo Software - Lumen Version 3.01, the logon screen rotator ]"});
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// The same logon for an ANSI caller is what it always was.
TEST_F(PlainCallers, AnsiCallersAreUnchanged) {
  const PipedResult run = logon({});
  EXPECT_NE(run.out.find(kArt), std::string::npos);
  EXPECT_NE(run.out.find("\x1b[2J"), std::string::npos);
}

// A twin NAME.ASC, found in any case, is shown in place of the screen; a
// screen without one is shown as its text.
TEST_F(PlainCallers, TheAscTwinIsShownWhereTheBoardHasOne) {
  board.write("w1.asc", "PLAIN TWIN\r\n");
  const PipedResult run = logon({"--ansi=off"});
  EXPECT_NE(run.out.find("PLAIN TWIN"), std::string::npos);
  EXPECT_EQ(run.out.find("SECRET"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  const PipedResult ansi = logon({});
  EXPECT_EQ(ansi.out.find("PLAIN TWIN"), std::string::npos) << "an ANSI caller gets the screen";
}

// A drop file that says the caller has no ANSI (DOOR.SYS line 20 "NG") is
// enough; --ansi=on says otherwise over it.
TEST_F(PlainCallers, TheDropFileSaysSo) {
  std::string door_sys;
  for (int line = 1; line <= 52; ++line) {
    std::string value = "0";
    if (line == 1) value = "COM0:";
    if (line == 10 || line == 36) value = "Ada Quill";
    if (line == 18) value = "600";
    if (line == 19) value = "10";
    if (line == 20) value = "NG";
    if (line == 21) value = "25";
    door_sys += value + "\r\n";
  }
  board.write("DOOR.SYS", door_sys);
  const PipedResult plain = logon({"--dropfile=DOOR.SYS"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
  board.write("LAST.RAN", "1\r\n");
  const PipedResult ansi = logon({"--dropfile=DOOR.SYS", "--ansi=on"});
  EXPECT_NE(ansi.out.find("\x1b[2J"), std::string::npos);
}

// Easel for a plain caller, as a terminal without ANSI shows it: the logo,
// the list and the command bar one row after another, the picture as text.
TEST_F(PlainCallers, EaselReadsInOrder) {
  board.write("FILE.DEF", "FIRE\r\nLAWN\r\nEND\r\n");
  board.write("FIRE", "\x1b[1;31mFLAMES\x1b[0m\r\n");
  board.write("LAWN", "grass\r\n");
  RunOptions options = in(board);
  const PipedResult run = run_piped(LUMEN3_PATH, {"--ansi=off", "/A"}, options, "\r\rV\rFIRE\r\r\rQ\r");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  expect_in_order(run.out, {"Easel Version 1 For Searchlight Bulletin Board Systems.", "FIRE\r\n", "LAWN\r\n",
                            " View   Help   Quit", "FLAMES\r\n"});
}

// Drawn by a terminal: the rows follow one another in the terminal's own
// colours, nothing is placed or coloured.
TEST_F(PlainCallers, ATerminalShowsRowsInOrder) {
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Night Owl BBS"));
  auto run = start_lumen3(board, {"--ansi=off"});
  ASSERT_TRUE(run->wait_for_screen_text("TOP     SECRET")) << run->screen();
  int top = 0;
  for (int row = 1; row <= 25 && !top; ++row) {
    if (run->row_text(row).starts_with("TOP     SECRET")) top = row;
  }
  ASSERT_GT(top, 1) << run->screen();
  EXPECT_EQ(run->row_text(top - 1).substr(0, 21), " Lumen Version 3.01  ") << run->screen();
  EXPECT_TRUE(run->row_text(top + 1).starts_with("██ END")) << run->screen();
  for (const int col : {1, 10}) {
    EXPECT_EQ(run->fg(top, col), run->fg(25, 80)) << "the terminal's own colours";
    EXPECT_EQ(run->bg(top, col), run->bg(25, 80));
  }
  run->send("\r");
  ASSERT_TRUE(run->wait_for_screen_text(" [Vireo Software - Lumen Version 3.01")) << run->screen();
  EXPECT_EQ(run->wait_exit(), 0);
}

}  // namespace
}  // namespace lumen::test
