// LUMEN-3 drawing each screen for the caller's terminal: its size found
// (the pty's, --size, BBSDEV.DRP named by --dropfile or by BBSDEV_DRP) and
// 80-column art kept whole on a wider terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/art_samples.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace lumen::test {
namespace {

using namespace std::string_literals;



std::string bbsdev_file(int width, int height, const std::string& charset = "IBM437") {
  const std::vector<std::string> lines = {"1.0", "stdio", "", "Ada", "7", std::to_string(width),
                                          std::to_string(height), "Y", "N", "", "", charset, "en-US",
                                          "ENiGMA½ BBS 0.3.0", "Vireo BBS", "sysop", "30", "2", "N"};
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

class CallerTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
  }
  Board board;
};

// On a pty wider than the art each row stays a row; on 80 columns, with
// --fit=off or on a terminal narrower than the SAUCE width the bytes go as
// they are.
TEST_F(CallerTerminal, ArtKeepsItsRowsOnAWiderTerminal) {
  struct Case {
    const char* name;
    int cols;
    std::vector<std::string> args;
    std::string screen;
    std::vector<std::string> rows;  // rows 1 on, as the caller sees them
  };
  const std::string a(80, 'A'), b(80, 'B'), c(80, 'C'), d(80, 'D'), e(80, 'E');
  const std::string wide_a(132, 'a'), wide_b(132, 'b');
  const std::string sauce_132 = wide_a + wide_b + "\r\nafter" + sauce_record(132);
  const std::vector<Case> cases = {
      {"132 columns", 132, {}, five_full_rows(), {a, b, c, d, e, "after"}},
      {"80 columns", 80, {}, five_full_rows(), {a, b, c, d, e, "after"}},
      {"132 columns, --fit=off", 132, {"--fit=off"}, five_full_rows(),
       {a + b.substr(0, 52), b.substr(0, 28) + c + d.substr(0, 24), d.substr(0, 56) + e.substr(0, 76),
        e.substr(0, 4), "after"}},
      {"SAUCE width 132 on 160 columns", 160, {}, "\x1b[2J\x1b[H" + sauce_132, {wide_a, wide_b, "after"}},
      {"SAUCE width 132 on 132 columns", 132, {}, "\x1b[2J\x1b[H" + sauce_132, {wide_a, wide_b, "after"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    board.write("W1.ANS", k.screen);
    board.write("LAST.RAN", "1\r\n");
    RunOptions options = in(board);
    options.cols = k.cols;
    options.rows = 37;
    auto run = start_lumen3(board, k.args, options);
    ASSERT_TRUE(run->wait_for_input([&] { return run->text(static_cast<int>(k.rows.size()), 1, 5) == "after"; }))
        << screen_report(*run);
    for (std::size_t i = 0; i < k.rows.size(); ++i) {
      EXPECT_EQ(run->row_text(static_cast<int>(i) + 1), padded(k.rows[i], static_cast<std::size_t>(k.cols)))
          << "row " << i + 1;
    }
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0) << screen_report(*run);
  }
}

// Without a pty the size comes from BBSDEV.DRP, named by --dropfile or by
// BBSDEV_DRP; --size says it over everything.
TEST_F(CallerTerminal, SizeFromTheDropFileAndTheOption) {
  board.write("W1.ANS", five_full_rows());
  board.write("BBSDEV.DRP", bbsdev_file(132, 37));
  const std::string fitted = std::string(80, 'A') + "\r\n" + std::string(80, 'B');
  const std::string as_is = std::string(80, 'A') + std::string(80, 'B');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"nothing says a size", {}, {}, false},
      {"--dropfile", {"--dropfile=bbsdev.drp"}, {}, true},
      {"BBSDEV_DRP", {}, {"BBSDEV_DRP=" + board.path() + "/BBSDEV.DRP"}, true},
      {"--size over the drop file", {"--size=80x25", "--dropfile=BBSDEV.DRP"}, {}, false},
      {"--size alone", {"--size=100x30"}, {}, true},
      {"--fit=off", {"--fit=off", "--size=132x37"}, {}, false},
      {"an unreadable BBSDEV_DRP is left out", {}, {"BBSDEV_DRP=" + board.path() + "/NONE.DRP"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    board.write("LAST.RAN", "1\r\n");
    RunOptions options = in(board);
    options.env = k.env;
    const PipedResult result = run_piped(LUMEN3_PATH, k.args, options, "\r\r");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(k.fits ? fitted : as_is), std::string::npos);
  }
}

// A screen whose SAUCE record sets the iCE flag: on UTF-8 output the blink
// becomes a bright background; CP437 output gets CTerm's switch around it.
TEST_F(CallerTerminal, IceColoursShowBrightBackgrounds) {
  const std::string art = "\x1b[2J\x1b[H\x1b[0;5;37;44mX\x1b[0;33;41mY\x1b[5mZ\x1b[0m";
  for (const bool ice : {true, false}) {
    SCOPED_TRACE(ice ? "iCE" : "no iCE flag");
    board.write("W1.ANS", art + sauce_record(80, ice ? 1 : 0));
    board.write("LAST.RAN", "1\r\n");
    auto run = start_lumen3(board);
    ASSERT_TRUE(run->wait_for_input([&] { return run->text(1, 1, 3) == "XYZ"; })) << screen_report(*run);
    EXPECT_EQ(run->bg(1, 1), ice ? 9 : 1) << "X: blue, bright with iCE";
    EXPECT_EQ(run->fg(1, 1), ice ? 7 : 23) << "X blinks only without iCE";
    EXPECT_EQ(run->bg(1, 2), 4) << "Y: red, no blink";
    EXPECT_EQ(run->bg(1, 3), ice ? 12 : 4) << "Z: red, bright with iCE";
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0);

    board.write("LAST.RAN", "1\r\n");
    RunOptions options = in(board);
    options.locale = "C";
    const PipedResult cp437 = run_piped(LUMEN3_PATH, {}, options, "\r\r");
    const std::string switched = "\x1b[?33h" + art + "\x1b[?33l";
    EXPECT_EQ(cp437.out.find(switched) != std::string::npos, ice) << "CSI ?33h before, CSI ?33l after";
    EXPECT_NE(cp437.out.find(art), std::string::npos) << "the art's own bytes unchanged";
  }
}

// A screen's resets (SGR 0 or an empty SGR) and default colours (SGR 39,
// 49) are a DOS terminal's light grey on black for a UTF-8 caller, whose
// terminal's own colours may be light; a CP437 caller, and --art=as-is, get
// the bytes as they are.
TEST_F(CallerTerminal, ResetsAreTheDosColoursForAUtf8Caller) {
  const std::string art = "\x1b[0m\x1b[2J\x1b[H\x1b[1;33;44mA\x1b[mB\x1b[0;31mC\x1b[39;49mD\x1b[K\r\n\x1b[;1mE";
  board.write("W1.ANS", art);
  for (const bool fit : {true, false}) {
    SCOPED_TRACE(fit ? "UTF-8" : "UTF-8, --art=as-is");
    board.write("LAST.RAN", "1\r\n");
    auto run = start_lumen3(board, fit ? std::vector<std::string>{} : std::vector<std::string>{"--art=as-is"});
    ASSERT_TRUE(run->wait_for_text(1, 1, "ABCD")) << screen_report(*run);
    run->settle();
    EXPECT_EQ(run->fg(1, 1), 14);
    EXPECT_EQ(run->bg(1, 1), 1);
    EXPECT_EQ(run->fg(1, 3), 4) << "C: red";
    EXPECT_EQ(run->fg(2, 1), 15) << "E: bright";
    // B, D, the erased rest of row 1, E and a cell the clear left: light
    // grey on black of their own, or the terminal's.
    for (const auto& [row, col] : std::vector<std::pair<int, int>>{{1, 2}, {1, 4}, {1, 40}, {2, 1}, {10, 10}}) {
      EXPECT_EQ(run->own_colours(row, col), !fit) << "row " << row << ", column " << col;
      EXPECT_EQ(run->bg(row, col), 0) << "row " << row << ", column " << col;
    }
    EXPECT_EQ(run->fg(1, 2), 7);
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0);
  }
  board.write("LAST.RAN", "1\r\n");
  RunOptions options = in(board);
  options.locale = "C";
  const PipedResult cp437 = run_piped(LUMEN3_PATH, {}, options, "\r\r");
  EXPECT_NE(cp437.out.find(art), std::string::npos) << "CP437: the art's own bytes unchanged";
}

// A screen saved as UTF-8 reaches a UTF-8 caller as it is, without its
// byte-order mark, and a CP437 caller mapped back to CP437 ('?' for what
// CP437 lacks); CP437 art whose block and shade pairs happen to be valid
// UTF-8 stays CP437.
TEST_F(CallerTerminal, Utf8ArtBothWays) {
  struct Case {
    const char* name;
    std::string screen;
    std::string shown;  // row 1, spelt in UTF-8
  };
  const std::vector<Case> cases = {
      {"UTF-8 with a mark", "\xef\xbb\xbf\x1b[2J\x1b[H\xe2\x94\x80\xe2\x94\xbc\xe2\x96\x88 \xc3\xa9!", "─┼█ é!"},
      {"UTF-8 without a mark", "\x1b[2J\x1b[H\xe2\x96\x91\xe2\x96\x92 caf\xc3\xa9!", "░▒ café!"},
      {"CP437 art that is valid UTF-8", "\x1b[2J\x1b[H\xdb\xb1\xdb\xb1 \xdb\xb2!", "█▒█▒ █▓!"},
  };
  for (const Case& k : cases) {
    for (const std::string locale : {"C.UTF-8", "C"}) {
      SCOPED_TRACE(std::string(k.name) + ", " + locale);
      board.write("W1.ANS", k.screen);
      board.write("LAST.RAN", "1\r\n");
      RunOptions options = in(board);
      options.locale = locale;
      auto run = start_lumen3(board, {}, options);
      ASSERT_TRUE(run->wait_for_text(1, 1, k.shown)) << screen_report(*run);
      run->send("\r");
      EXPECT_EQ(run->wait_exit(), 0);
    }
  }
  // No mark reaches the caller, and a character CP437 lacks becomes '?'.
  board.write("W1.ANS", "\xef\xbb\xbf\xe2\x94\x80\xe2\x82\xac\xe2\x94\x80");
  for (const std::string locale : {"C.UTF-8", "C"}) {
    board.write("LAST.RAN", "1\r\n");
    RunOptions options = in(board);
    options.locale = locale;
    const PipedResult result = run_piped(LUMEN3_PATH, {}, options, "\r\r");
    EXPECT_EQ(result.out.find("\xef\xbb\xbf"), std::string::npos) << locale;
    EXPECT_NE(result.out.find(locale == "C" ? "\xc4?\xc4" : "\xe2\x94\x80\xe2\x82\xac\xe2\x94\x80"), std::string::npos)
        << locale;
  }
}

// --fit=off leaves rows to run on and nothing else; --art=as-is sends every
// screen's bytes as they are, the character set's own conversion aside.
TEST_F(CallerTerminal, WhatFitOffAndArtAsIsTurnOff) {
  const std::string iced = "\x1b[0;5;37;44mX\x1b[0m";
  const std::string utf8_art = "\xe2\x94\x80\xe2\x94\x80";
  const std::string fitted = std::string(80, 'A') + "\r\n" + std::string(80, 'B');
  const std::string run_on = std::string(80, 'A') + std::string(80, 'B');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool fits, ice, maps;
  };
  const std::vector<Case> cases = {
      {"the default", {}, true, true, true},
      {"--fit=off", {"--fit=off"}, false, true, true},
      {"--art=as-is", {"--art=as-is"}, false, false, false},
      {"--art=for-terminal", {"--art=as-is", "--art=for-terminal"}, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args = k.args;
    args.push_back("--size=132x37");
    const auto shown = [&](const std::string& screen, const std::string& locale) {
      board.write("W1.ANS", screen);
      board.write("LAST.RAN", "1\r\n");
      RunOptions options = in(board);
      options.locale = locale;
      const PipedResult result = run_piped(LUMEN3_PATH, args, options, "\r\r");
      EXPECT_EQ(result.status, 0) << result.err;
      return result.out;
    };
    EXPECT_NE(shown(five_full_rows(), "C").find(k.fits ? fitted : run_on), std::string::npos) << "rows";
    EXPECT_EQ(shown(iced + sauce_record(80, 1), "C.UTF-8").find(iced) == std::string::npos, k.ice)
        << "iCE art rewritten for a UTF-8 caller";
    EXPECT_EQ(shown(iced + sauce_record(80, 1), "C").find("\x1b[?33h") != std::string::npos, k.ice)
        << "CTerm's switch for a CP437 caller";
    EXPECT_NE(shown(utf8_art, "C").find(k.maps ? "\xc4\xc4" : "\xe2\x94\x80"), std::string::npos)
        << "UTF-8 art mapped for a CP437 caller";
  }
}

TEST_F(CallerTerminal, ABrokenBbsDevDropFileIsAnError) {
  board.write("W1.ANS", five_full_rows());
  board.write("BBSDEV.DRP", "1.0\r\nstdio\r\n\r\nAda\r\n7\r\nwide\r\n37\r\n");
  const PipedResult result = run_piped(LUMEN3_PATH, {"--dropfile=BBSDEV.DRP"}, in(board), "\r\r");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "LUMEN-3: BBSDEV.DRP: fewer than 12 lines\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

}  // namespace
}  // namespace lumen::test
