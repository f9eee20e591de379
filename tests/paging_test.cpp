// LUMEN-3 --page: a screen taller than the caller's terminal stops after
// each terminal-full with a prompt on the bottom row; Enter or Space shows
// the next page, N or Q skips the rest and the logon goes on; a screen that
// moves the cursor above what it drew is not paged; without --page nothing
// changes.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace lumen::test {
namespace {

using std::chrono::seconds;

const std::string kPrompt = "-- more -- Enter/Space: next page, N/Q: skip the rest";

std::string row_name(int n) { return (n < 10 ? "Row 0" : "Row ") + std::to_string(n); }

// 50 rows in light green, "Row 01" to "Row 50", that only scroll.
std::string tall_screen(int rows = 50) {
  std::string art = "\x1b[2J\x1b[H\x1b[1;32m";
  for (int n = 1; n <= rows; ++n) art += row_name(n) + (n < rows ? "\r\n" : "");
  return art + "\x1b[0m";
}

class Paging : public ::testing::Test {
 protected:
  void SetUp() override {
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    board.write("W1.ANS", tall_screen());
  }
  std::unique_ptr<TerminalRun> start(int cols, int rows, std::vector<std::string> args = {"--page"},
                                     const std::string& locale = "C.UTF-8") {
    RunOptions options = in(board);
    options.cols = cols;
    options.rows = rows;
    options.locale = locale;
    return start_lumen3(board, std::move(args), options);
  }
  // The page from art row `first` on rows 1 to rows - 1, the prompt under it.
  static void expect_page(TerminalRun& run, int first, int cols, int rows) {
    for (int row = 1; row < rows; ++row) {
      EXPECT_EQ(run.row_text(row), padded(row_name(first + row - 1), static_cast<std::size_t>(cols))) << "row " << row;
    }
    EXPECT_EQ(run.row_text(rows), padded(kPrompt, static_cast<std::size_t>(cols)));
    EXPECT_TRUE(run.reverse(rows, 1) && run.reverse(rows, static_cast<int>(kPrompt.size())));
    EXPECT_EQ(run.fg(1, 1), 10) << "the art's own colours, set again after each prompt";
    EXPECT_FALSE(run.reverse(1, 1));
  }
  Board board;
};

TEST_F(Paging, StopsAfterEachTerminalFull) {
  struct Case {
    int cols, rows;
    std::vector<int> pages;  // the art row each page begins with
  };
  const std::vector<Case> cases = {{80, 25, {1, 25}}, {132, 37, {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    board.write("LAST.RAN", "1\r\n");
    auto run = start(c.cols, c.rows);
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      ASSERT_TRUE(run->wait_for_input([&] {
        return run->text(1, 1, 6) == row_name(c.pages[page]) && run->text(c.rows, 1, 10) == "-- more --";
      })) << screen_report(*run);
      expect_page(*run, c.pages[page], c.cols, c.rows);
      run->send(page % 2 == 0 ? " " : "\r");
    }
    // The rest of the screen, then the wait for Enter at row 1, column 1.
    ASSERT_TRUE(run->wait_for_text(c.rows, 1, "Row 50")) << screen_report(*run);
    run->wait_for_input([&] { return run->cursor() == std::make_pair(1, 1); });
    for (int row = 1; row <= c.rows; ++row) {
      EXPECT_EQ(run->row_text(row), padded(row_name(50 - c.rows + row), static_cast<std::size_t>(c.cols))) << row;
    }
    EXPECT_EQ(run->cursor(), std::make_pair(1, 1));
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    run->send("\r");
    ASSERT_TRUE(run->wait_for_text(1, 1, " [")) << screen_report(*run);
    EXPECT_EQ(run->wait_exit(), 0);
  }
}

// A screen with no clear and no colours of its own begins under the banner
// in the banner's colours: the first page holds its rows from there to the
// row above the prompt (the banner stays), each later page the terminal's
// rows less one, and every page is drawn in the banner's yellow on blue.
TEST_F(Paging, AScreenUnderTheBannerKeepsItAndItsColours) {
  std::string plain;
  for (int n = 1; n <= 60; ++n) plain += "Line " + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
  board.write("W1.ANS", plain);
  auto line = [](int n) { return "Line " + std::string(n < 10 ? "0" : "") + std::to_string(n); };
  struct Case {
    int rows;
    std::vector<int> pages;  // the line at the top of the page's art
  };
  for (const Case& c : {Case{25, {1, 24}}, Case{24, {1, 23}}}) {
    SCOPED_TRACE("80x" + std::to_string(c.rows));
    board.write("LAST.RAN", "1\r\n");
    auto run = start(80, c.rows);
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const int first = c.pages[page];
      const int top = page == 0 ? 2 : 1;  // the row the page's first line stands on
      ASSERT_TRUE(run->wait_until([&] {
        return run->text(top, 1, 7) == line(first) && run->text(c.rows, 1, 10) == "-- more --";
      })) << screen_report(*run);
      run->settle();
      if (page == 0) {
        EXPECT_EQ(run->text(1, 1, 21), " Lumen Version 3.01  ") << "the banner stays on the first page";
        EXPECT_EQ(run->fg(1, 2), 14);
        EXPECT_EQ(run->bg(1, 2), 1);
      }
      for (int row = top; row < c.rows; ++row) {
        const int n = first + row - top;
        EXPECT_EQ(run->row_text(row), padded(line(n))) << "row " << row;
        EXPECT_EQ(run->fg(row, 1), 14) << "row " << row << ": yellow";
        EXPECT_EQ(run->bg(row, 1), 1) << "row " << row << ": on blue";
      }
      EXPECT_EQ(run->row_text(c.rows), padded(kPrompt));
      run->send(" ");
    }
    ASSERT_TRUE(run->wait_until([&] { return run->output().find("Line 60") != std::string::npos; }))
        << screen_report(*run);
    run->settle();
    EXPECT_EQ(run->text(c.rows - 1, 1, 7), "Line 60") << screen_report(*run);
    EXPECT_EQ(run->fg(c.rows - 1, 1), 14);
    EXPECT_EQ(run->bg(c.rows - 1, 1), 1);
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0) << screen_report(*run);
  }
}

// N or Q: the rest of the screen is not sent, the prompt's row is cleared
// and the logon goes on to its wait for Enter, the screen counted as shown.
TEST_F(Paging, NOrQSkipsTheRestOfTheScreen) {
  for (const std::string key : {"q", "N"}) {
    for (const std::string locale : {"C.UTF-8", "C"}) {
      SCOPED_TRACE(key + ", " + locale);
      board.write("LAST.RAN", "1\r\n");
      auto run = start(80, 25, {"--page"}, locale);
      ASSERT_TRUE(run->wait_for_input([&] { return run->text(25, 1, 10) == "-- more --"; })) << screen_report(*run);
      run->send(key);
      ASSERT_TRUE(run->wait_for_input(
          [&] { return run->row_text(25) == padded("") && run->cursor() == std::make_pair(1, 1); }))
          << screen_report(*run);
      for (int row = 1; row <= 24; ++row) EXPECT_EQ(run->row_text(row), padded(row_name(row))) << row;
      EXPECT_EQ(run->cursor(), std::make_pair(1, 1));
      EXPECT_EQ(run->output().find("Row 25"), std::string::npos) << "nothing after the page";
      EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
      run->send("ab");  // the wait's echo, from the top-left corner
      ASSERT_TRUE(run->wait_for_text(1, 1, "abw 01")) << screen_report(*run);
      run->send("\r");
      ASSERT_TRUE(run->wait_for_text(1, 1, " [")) << screen_report(*run);
      EXPECT_EQ(run->wait_exit(), 0);
    }
  }
}

// Other keys leave the prompt waiting; Ctrl-C and a hang-up end the program
// there as anywhere, and the screen, not shown whole, comes again next time.
TEST_F(Paging, EndingAtThePromptGivesTheTurnBack) {
  struct Case {
    const char* how;
    bool hang_up;
    int status;
  };
  for (const Case& c : {Case{"Ctrl-C", false, 128 + SIGINT}, Case{"hang-up", true, 0}}) {
    SCOPED_TRACE(c.how);
    board.write("LAST.RAN", "1\r\n");
    auto run = start(80, 25);
    ASSERT_TRUE(run->wait_for_text(25, 1, "-- more --")) << screen_report(*run);
    run->send("x\x1b[A");
    run->settle();
    EXPECT_EQ(run->row_text(25), padded(kPrompt)) << "still waiting";
    EXPECT_EQ(run->output().find("Row 25"), std::string::npos);
    if (c.hang_up) {
      run->hang_up();
    } else {
      run->send("\x03");
    }
    EXPECT_EQ(run->wait_exit(seconds(10)), c.status);
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
}

// A screen that positions the cursor above the rows it drew is a picture:
// with --page it goes out as it is, as every screen does without --page.
TEST_F(Paging, PicturesAndScreensWithoutPageGoAsTheyAre) {
  std::string picture = "\x1b[2J\x1b[H";
  for (int n = 1; n <= 10; ++n) picture += row_name(n) + "\r\n";
  picture += "\x1b[5;70HX\x1b[10;1H";
  for (int n = 11; n <= 50; ++n) picture += "\r\n" + row_name(n);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {"a picture with --page", {"--page"}, picture},
      {"a tall screen without --page", {}, tall_screen()},
      {"a picture without --page", {}, picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.write("W1.ANS", c.screen);
    board.write("LAST.RAN", "1\r\n");
    auto run = start(80, 25, c.args, "C");
    ASSERT_TRUE(run->wait_for_input([&] { return run->text(25, 1, 6) == "Row 50"; })) << screen_report(*run);
    EXPECT_NE(run->output().find(c.screen), std::string::npos) << "the screen's bytes as they are";
    EXPECT_EQ(run->output().find("-- more"), std::string::npos);
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0);
  }
}

// With --baud each page is drawn at the line's speed: a key while a page
// draws finishes that page at once and is used up, leaving its prompt
// waiting, and the next page is paced again.
TEST_F(Paging, PacingGoesOnPageByPage) {
  auto run = start(80, 25, {"--page", "--baud=300"});
  ASSERT_TRUE(run->wait_for_text(2, 1, "Row 02", seconds(10))) << screen_report(*run);
  run->send(" ");
  ASSERT_TRUE(run->wait_for_input([&] { return run->text(25, 1, 10) == "-- more --"; })) << screen_report(*run);
  expect_page(*run, 1, 80, 25);
  run->send(" ");
  ASSERT_TRUE(run->wait_until([&] { return run->output().find("Row 25") != std::string::npos; }, seconds(10)))
      << screen_report(*run);
  run->send(" ");
  ASSERT_TRUE(
      run->wait_for_input([&] { return run->text(1, 1, 6) == "Row 25" && run->text(25, 1, 10) == "-- more --"; }))
      << screen_report(*run);
  expect_page(*run, 25, 80, 25);
  run->send("q");
  ASSERT_TRUE(run->wait_until([&] { return run->row_text(25) == padded(""); })) << screen_report(*run);
  run->send("\r");
  EXPECT_EQ(run->wait_exit(), 0);
}

}  // namespace
}  // namespace lumen::test
