// LUMEN-3 /R: the supporters list from WHO.REG between its title and thanks
// bars, the closing lines and the prompt, run on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/credits.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kTitleBar = " Lumen Version 3.01 /R Option:  Who is Enrolled to this Bulletin Board System";
const std::string kThanksBar =
    " The Sysop would like to thank these following users For enrolling to the BBS";
const std::string kOptionLine = "                      Lumen Version 3.01 Option Lumen /R";
const std::string kPrompt = "             Press Enter to Return to ";

class Supporters : public ::testing::Test {
 protected:
  void SetUp() override { settings("Night Owl BBS"); }
  void settings(const std::string& board_name) {
    board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", board_name));
  }
  std::unique_ptr<TerminalRun> start(const std::string& option = "/R") {
    return start_lumen3(board, {option});
  }
  Board board;
};

// A bar across the whole row in yellow on blue.
void expect_bar(const TerminalRun& run, int row, const std::string& text) {
  EXPECT_EQ(run.row_text(row), padded(text)) << run.screen();
  for (int col : {1, 2, static_cast<int>(text.size()), static_cast<int>(text.size()) + 1, 80}) {
    EXPECT_EQ(run.fg(row, col), 14) << row << "," << col;
    EXPECT_EQ(run.bg(row, col), 1) << row << "," << col;
  }
}

// The whole screen of a list that fits on it, waiting at the closing prompt:
// the title bar, an empty row, the names, an empty row, the thanks bar, an
// empty row, the credit line, the option line and the prompt.
void expect_list_screen(TerminalRun& run, const std::vector<std::string>& names,
                        const std::string& board_name) {
  const int first = 3 + static_cast<int>(names.size());  // the row after the names
  const int prompt_row = first + 5;
  const std::string prompt = kPrompt + board_name;
  ASSERT_TRUE(run.wait_for_text(prompt_row, 1, prompt)) << run.screen();
  run.wait_for_cursor(prompt_row, static_cast<int>(prompt.size()) + 1);  // the last thing drawn
  ASSERT_TRUE(run.running()) << "waits at the prompt\n" << run.screen();

  expect_bar(run, 1, kTitleBar);
  expect_empty_row(run, 2);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int row = 3 + static_cast<int>(i);
    EXPECT_EQ(run.row_text(row), padded(names[i])) << row;
    if (!names[i].empty()) {
      EXPECT_EQ(run.fg(row, 1), 11) << row;
      EXPECT_EQ(run.fg(row, cells(names[i])), 11) << row;
    }
    EXPECT_EQ(run.bg(row, 1), 0) << row;
  }
  expect_empty_row(run, first);
  expect_bar(run, first + 1, kThanksBar);
  expect_empty_row(run, first + 2);

  const std::string credit = run.row_text(first + 3);
  EXPECT_NE(credit.find(std::string(credits::maker)), std::string::npos) << credit;
  const int credit_col = static_cast<int>(credit.find_first_not_of(' ')) + 1;
  const int credit_end = static_cast<int>(credit.find_last_not_of(' ')) + 1;
  for (int col : {credit_col, credit_end}) {
    EXPECT_EQ(run.fg(first + 3, col), 11) << col;
    EXPECT_EQ(run.bg(first + 3, col), 0) << col;
  }

  EXPECT_EQ(run.row_text(first + 4), padded(kOptionLine));
  EXPECT_EQ(run.fg(first + 4, 23), 11);
  EXPECT_EQ(run.fg(first + 4, 56), 11);
  EXPECT_EQ(run.bg(first + 4, 56), 0);

  EXPECT_EQ(run.row_text(prompt_row), padded(prompt));
  for (int col : {14, static_cast<int>(prompt.size())}) {
    EXPECT_EQ(run.fg(prompt_row, col), 12) << col;
    EXPECT_EQ(run.bg(prompt_row, col), 0) << col;
  }
  EXPECT_EQ(run.cursor(), std::make_pair(prompt_row, static_cast<int>(prompt.size()) + 1));
  for (int row = prompt_row + 1; row <= 25; ++row) expect_empty_row(run, row);
}

// What is typed at the prompt is echoed in its colours and ignored; Enter
// ends the program and leaves the list on the screen.
void expect_enter_ends(TerminalRun& run, int prompt_row, int echo_col) {
  run.send("whatever");
  ASSERT_TRUE(run.wait_for_text(prompt_row, echo_col, "whatever")) << run.screen();
  EXPECT_EQ(run.fg(prompt_row, echo_col), 12);
  EXPECT_EQ(run.bg(prompt_row, echo_col), 0);
  ASSERT_TRUE(run.running());
  run.send("\r");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.error_output(), "");
  if (prompt_row < 25) {
    EXPECT_EQ(run.row_text(1), padded(kTitleBar)) << "nothing cleared the list";
  }
}

TEST_F(Supporters, ListEndsAtEachEndMarker) {
  struct Case {
    std::string option, marker;
  };
  const Case cases[] = {{"/R", "END"}, {"/r", "End"}, {"/R", "end"}, {"/R", "END "}, {"/r", "   end  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.marker + "' after " + c.option);
    board.write("WHO.REG", "Alice Smith\r\nBob Jones\r\n" + c.marker + "\r\nCarol After\r\nEND\r\n");
    auto run = start(c.option);
    expect_list_screen(*run, {"Alice Smith", "Bob Jones"}, "Night Owl BBS");
    EXPECT_EQ(run->output().find("Carol"), std::string::npos) << "nothing after the marker is shown";
    expect_enter_ends(*run, 10, 52);
  }
}

TEST_F(Supporters, OnlyTheThreeSpellingsEndTheList) {
  board.write("WHO.REG", "ENd\r\neND\r\nEnding\r\nEND.\r\nend\r\n");
  auto run = start();
  expect_list_screen(*run, {"ENd", "eND", "Ending", "END."}, "Night Owl BBS");
}

TEST_F(Supporters, EndMarkerFirstShowsNoNames) {
  board.write("WHO.REG", "END\r\nAlice Smith\r\n");
  auto run = start();
  expect_list_screen(*run, {}, "Night Owl BBS");
  EXPECT_EQ(run->output().find("Alice"), std::string::npos);
  expect_enter_ends(*run, 8, 52);
}

// Blanks do not split an item, a comma does; blanks around an item are
// dropped, quotes keep a comma inside, and an empty line is an empty item.
TEST_F(Supporters, ItemsOfTheList) {
  board.write("Who.Reg",
              "Alice Smith, Bob Jones\r\n"
              "   Carol   Dee   \r\n"
              "\r\n"
              "\"Smith, John\"\r\n"
              "Eve\n"
              "Frank,Grace,Heidi\r\n"
              "J\x81rgen M\x94ller\r\n"
              "end\r\n");
  auto run = start();
  expect_list_screen(*run,
                     {"Alice Smith", "Bob Jones", "Carol   Dee", "", "Smith, John", "Eve", "Frank", "Grace",
                      "Heidi", "Jürgen Möller"},
                     "Night Owl BBS");
}

TEST_F(Supporters, BoardNameInTheClosingPrompt) {
  struct Case {
    std::string held, shown;
  };
  const Case cases[] = {{"", ""}, {"Night Owl, Inc", "Night Owl"}, {"  The Owl's Nest  ", "The Owl's Nest"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.held + "'");
    settings(c.held);
    board.write("WHO.REG", "Alice Smith\r\nEND\r\n");
    auto run = start();
    expect_list_screen(*run, {"Alice Smith"}, c.shown);
    expect_enter_ends(*run, 9, static_cast<int>(kPrompt.size() + c.shown.size()) + 1);
  }
}

TEST_F(Supporters, LongListScrollsWithoutPausing) {
  std::string list;
  for (int i = 1; i <= 30; ++i) list += "Supporter " + std::to_string(i) + "\r\n";
  board.write("WHO.REG", list + "END\r\n");
  auto run = start();
  // Nothing is typed before the prompt stands on the bottom row.
  ASSERT_TRUE(run->wait_for_text(25, 1, kPrompt + "Night Owl BBS")) << run->screen();
  ASSERT_TRUE(run->wait_for_cursor(25, 52)) << run->screen();
  for (int row = 1; row <= 19; ++row) {
    EXPECT_EQ(run->row_text(row), padded("Supporter " + std::to_string(row + 11))) << row;
    EXPECT_EQ(run->fg(row, 1), 11) << row;
  }
  expect_empty_row(*run, 20);
  expect_bar(*run, 21, kThanksBar);
  // The row below the bar scrolled in while the bar's colours were set.
  EXPECT_EQ(run->row_text(22), std::string(80, ' '));
  EXPECT_NE(run->row_text(23).find(std::string(credits::maker)), std::string::npos) << run->screen();
  EXPECT_EQ(run->row_text(24), padded(kOptionLine));
  EXPECT_EQ(run->fg(25, 1), 12);
  expect_enter_ends(*run, 25, 52);
}

// A door on a pipe with LC_ALL=C: the caller gets the list as CP437 bytes,
// and the Enter that follows CR LF ends it.
TEST_F(Supporters, PipedDoorGetsTheBytesUnchanged) {
  board.write("WHO.REG", "J\x81rgen M\x94ller\r\nEND\r\n");
  RunOptions options = in(board);
  options.locale = "C";
  const PipedResult result = run_piped(LUMEN3_PATH, {"/R"}, options, "\r\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string& out = result.out;
  const auto title = out.find(padded(kTitleBar));
  const auto name = out.find("J\x81rgen M\x94ller");
  const auto thanks = out.find(padded(kThanksBar));
  const auto prompt = out.find(kPrompt + "Night Owl BBS");
  ASSERT_NE(title, std::string::npos) << testing::PrintToString(out);
  ASSERT_NE(name, std::string::npos) << testing::PrintToString(out);
  ASSERT_NE(thanks, std::string::npos) << testing::PrintToString(out);
  ASSERT_NE(prompt, std::string::npos) << testing::PrintToString(out);
  EXPECT_LT(title, name);
  EXPECT_LT(name, thanks);
  EXPECT_LT(thanks, prompt);
}

// No recovery point is armed here: each failing file operation ends the
// program with the error line, leaving what was drawn until then.
TEST_F(Supporters, FailuresEndTheProgramWithTheErrorLine) {
  struct Case {
    std::string what;
    std::string settings;  // "-" for none
    std::string list;      // "-" for none, "/" for a directory
    std::string error;
    std::vector<std::string> names;  // shown under the title bar
    bool title_bar;                  // false: nothing is shown at all
  };
  const std::string good = settings_lines("Y", "Y", "", "5", "Night Owl BBS");
  const Case cases[] = {
      {"no WHO.REG", good, "-", "LUMEN-3: WHO.REG: file not found\n", {}, true},
      {"WHO.REG a directory", good, "/", "LUMEN-3: WHO.REG: access denied\n", {}, true},
      {"empty WHO.REG", good, "", "LUMEN-3: WHO.REG: input past end of file\n", {}, true},
      {"no end marker",
       good,
       "Alice Smith\r\nBob, Carol\r\nENDE\r\n",
       "LUMEN-3: WHO.REG: input past end of file\n",
       {"Alice Smith", "Bob", "Carol", "ENDE"},
       true},
      {"no settings file", "-", "Alice\r\nEND\r\n", "LUMEN-3: LUMEN-A.CFG: file not found\n", {}, false},
      {"four settings",
       "Y\r\nY\r\n\r\n5\r\n",
       "Alice\r\nEND\r\n",
       "LUMEN-3: LUMEN-A.CFG: input past end of file\n",
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    if (c.settings != "-") b.write("LUMEN-A.CFG", c.settings);
    if (c.list == "/") {
      ASSERT_EQ(mkdir((b.path() + "/WHO.REG").c_str(), 0755), 0);
    } else if (c.list != "-") {
      b.write("WHO.REG", c.list);
    }
    RunOptions options = in(b);
    TerminalRun run(LUMEN3_PATH, {"/R"}, options);
    EXPECT_EQ(run.wait_exit(), 1) << run.screen();
    EXPECT_EQ(run.error_output(), c.error);
    if (!c.title_bar) {
      EXPECT_EQ(run.output(), "") << "nothing is shown before the settings are read";
      continue;
    }
    expect_bar(run, 1, kTitleBar);
    expect_empty_row(run, 2);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(run.row_text(3 + static_cast<int>(i)), padded(c.names[i])) << i;
    }
    for (int row = 3 + static_cast<int>(c.names.size()); row <= 25; ++row) expect_empty_row(run, row);
    EXPECT_EQ(run.output().find("The Sysop"), std::string::npos);
    EXPECT_EQ(run.output().find("Press Enter"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumen::test
