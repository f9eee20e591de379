// LUMSETUP's settings pages behind the main configuration and paths
// submenus: what each page draws over its submenu, that what is typed is held
// and saved unchanged, and how LUMEN-3 takes the values LUMSETUP saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kPanelBlank = "░█                                    █";

// A page of the main configuration submenu (answer `digit` there), or the
// screen-path page of the paths submenu.
struct Page {
  std::string digit;
  std::string title, closing;          // row 7 of the panel, none for the screen-path page
  std::vector<std::string> text_rows;  // from row 9
  std::string prompt;                  // row 18 (19 for the screen path); empty for the board name
  int setting;                         // 0 ask_first ... 4 board_name
};

const Page kSpecialDates = {
    "1",
    "  **  INSTALLING SPECIAL DATES  **",
    "  █",
    {"░█    This option will allow you to   █", "░█ show users who login to your bbs   █",
     "░█ special screens on Certian dates   █", "░█ like Birthdays and Holidays you    █",
     "░█ Spicify them in the file creation  █", "░█ area in this program.              █"},
    "Do you want special dates Y/N -> ",
    1};
const Page kBoardName = {
    "2",
    "  **     INSTALLING BBS NAME    **",
    "  █",
    {"░█    This option will allow you to   █", "░█ personalize your copy of Lumen and █",
     "░█ So it makes it look nicer and      █", "░█ gives it a nicer touch.            █"},
    "",
    4};
const Page kScreenCount = {
    "3",
    "  ** INSTALLING # LOGIN SCREENS **",
    "  █",
    {"░█    This option will allow you to   █", "░█ specify how many login screens you █",
     "░█ want to show in Lumen.  You can    █", "░█ only specify 5,10,15,20,25,30      █",
     "░█ login screens no more and no less  █", "░█ or it will crash.                  █"},
    "# of login Screens to install -> ",
    3};
const Page kQuestionPrompt = {
    "4",
    "    ** Asking for Title Screen **",
    "   █",
    {"░█    This option will allow you to   █", "░█ say Y to see the title screen      █",
     "░█ or N not to see the title screen   █", "░█ so what will it be?                █"},
    "Do you want this Enabled Y/N -> ",
    0};
const Page kScreenPath = {"1", "", "", {}, "Where are the Screens? -> ", 2};

const Page* const kMainConfigurationPages[] = {&kSpecialDates, &kBoardName, &kScreenCount, &kQuestionPrompt};

bool is_screen_path(const Page& page) { return &page == &kScreenPath; }

// What the page waits behind: the text it prints last before its input.
std::string marker(const Page& page) {
  return &page == &kBoardName ? "What is your Bulletin Board's Name " : page.prompt;
}

void expect_cells(const TerminalRun& run, int row, int col, const std::string& utf8, int fg, int bg) {
  const int length = cells(utf8);
  EXPECT_EQ(run.text(row, col, length), utf8) << "row " << row << "\n" << run.screen();
  for (int c : {col, col + length - 1}) {
    EXPECT_EQ(run.fg(row, c), fg) << row << "," << c;
    EXPECT_EQ(run.bg(row, c), bg) << row << "," << c;
  }
}

// The panel of a main configuration page, rows 5 to 22 from column 31, with
// what the submenu screen showed left of it still standing.
void expect_main_panel(const TerminalRun& run, const Page& page) {
  expect_cells(run, 5, 31, " █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█", 9, 0);
  expect_cells(run, 6, 31, " █                                    █", 9, 0);
  expect_cells(run, 7, 31, "░█", 9, 0);
  expect_cells(run, 7, 33, page.title, 14, 0);
  const int closing_col = 33 + cells(page.title);
  expect_cells(run, 7, closing_col, page.closing, 9, 0);
  EXPECT_EQ(closing_col + cells(page.closing) - 1, 69) << "the title row closes in column 69";
  expect_cells(run, 8, 31, kPanelBlank, 9, 0);
  int row = 9;
  for (const std::string& line : page.text_rows) expect_cells(run, row++, 31, line, 9, 0);
  for (; row <= 16; ++row) expect_cells(run, row, 31, kPanelBlank, 9, 0);
  for (; row <= 20; ++row) {
    // Rows 17 to 20 carry the page's own lines from column 34.
    expect_cells(run, row, 31, "░█", 9, 0);
    EXPECT_EQ(run.text(row, 69, 1), "█") << row;
    EXPECT_EQ(run.fg(row, 69), 9) << row;
  }
  expect_cells(run, 21, 31, "░█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█", 9, 0);
  expect_cells(run, 22, 31, "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░", 9, 0);
  EXPECT_EQ(run.text(22, 67, 14), std::string(14, ' '));

  // Nothing was cleared: the submenu screen stands around the panel.
  EXPECT_EQ(run.row_text(4),
            "                Lumen Version 3.01 Main Configuration Program" + std::string(19, ' '));
  EXPECT_EQ(run.text(9, 1, 30), "                    1>  Instal");
  EXPECT_EQ(run.fg(9, 21), 3);
  EXPECT_EQ(run.text(15, 1, 30), "             Type ?number for ");
  EXPECT_EQ(run.text(19, 27, 4), "Opti");
  EXPECT_EQ(run.fg(19, 27), 14);
  for (int r : {5, 22}) EXPECT_EQ(run.bg(r, 30), 0) << r;
}

// The screen-path page: rows 8 to 21 from column 30 in 14 on 0, drawn over
// the paths submenu.
void expect_path_panel(const TerminalRun& run) {
  const std::string blank = "░█                                       █";
  const std::vector<std::string> rows = {" █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█",
                                         " █                                       █",
                                         "░█     Setting up Lumen Screens Path     █",
                                         blank,
                                         "░█     This option will let you tells    █",
                                         "░█ lumen where to look for the title     █",
                                         "░█ screens to show on your bbs.          █",
                                         "░█       i.e.: C:\\BBS\\LUMEN\\TEXT\\        █",
                                         blank};
  int row = 8;
  for (const std::string& line : rows) expect_cells(run, row++, 30, line, 14, 0);
  for (; row <= 19; ++row) {
    // Rows 18 and 19 carry the read-back line and the prompt from column 33.
    expect_cells(run, row, 30, "░█", 14, 0);
    EXPECT_EQ(run.text(row, 71, 1), "█") << row;
  }
  expect_cells(run, 20, 30, "░█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█", 14, 0);
  expect_cells(run, 21, 30, "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░", 14, 0);
  EXPECT_EQ(run.text(21, 60, 21), std::string(21, ' '));
  EXPECT_EQ(run.row_text(22), std::string(80, ' '));

  EXPECT_EQ(run.row_text(4),
            "        Lumen Version 3.01 Paths & File Names Configuration Program" + std::string(13, ' '));
  EXPECT_EQ(run.row_text(6),
            "            For Searchlight Bulletin Board Software Version 2.25x" + std::string(15, ' '));
  EXPECT_EQ(run.text(9, 1, 29), "                    1>  Path ");
  EXPECT_EQ(run.text(17, 27, 3), "Opt");
}

// The page waiting at its prompt, showing `held` as the value now held.
void expect_page(const TerminalRun& run, const Page& page, const std::string& held) {
  if (is_screen_path(page)) {
    expect_path_panel(run);
    expect_cells(run, 18, 33, "Config File Reads: " + held, 14, 0);
    expect_cells(run, 19, 33, page.prompt, 14, 0);
    EXPECT_EQ(run.cursor(), std::make_pair(19, 33 + cells(page.prompt)));
    return;
  }
  expect_main_panel(run, page);
  if (&page == &kBoardName) {
    expect_cells(run, 17, 34, "Configuration File Reads ", 7, 0);
    EXPECT_EQ(run.text(17, 59, 10), std::string(10, ' '));
    if (!held.empty()) expect_cells(run, 18, 34, held, 7, 0);
    const int rest = std::max(0, 35 - cells(held));
    EXPECT_EQ(run.text(18, 69 - rest, rest), std::string(rest, ' '));
    expect_cells(run, 19, 34, "What is your Bulletin Board's Name ", 6, 0);
    expect_cells(run, 20, 34, "->" + std::string(25, ' '), 1, 14);
    EXPECT_EQ(run.bg(20, 33), 0);
    EXPECT_EQ(run.bg(20, 61), 0);
    EXPECT_EQ(run.cursor(), std::make_pair(20, 36));
    return;
  }
  const std::string read_back = "Configuration File Reads -> " + held;
  expect_cells(run, 17, 34, read_back, 7, 0);
  const int rest = std::max(0, 35 - cells(read_back));  // up to the panel's right edge
  EXPECT_EQ(run.text(17, 69 - rest, rest), std::string(rest, ' '));
  expect_cells(run, 18, 34, page.prompt, 6, 0);
  EXPECT_EQ(run.cursor(), std::make_pair(18, 34 + cells(page.prompt)));
  for (int row : {19, 20}) EXPECT_EQ(run.text(row, 33, 36), std::string(36, ' ')) << row;
}

// From a submenu screen: opens `page`, waiting at its input.
void open_page(TerminalRun& run, const Page& page) {
  ASSERT_TRUE(type_until(run, page.digit + "\r", marker(page))) << run.screen();
}

// At a page's input: types `value` and Enter, and expects the submenu again,
// its option row showing the digit that opened the page.
void answer_page(TerminalRun& run, const Page& page, const std::string& value) {
  const int option_row = is_screen_path(page) ? 17 : 19;
  const int echo_row = is_screen_path(page) ? 19 : &page == &kBoardName ? 20 : 18;
  const int echo_col = is_screen_path(page)   ? 33 + cells(page.prompt)
                       : &page == &kBoardName ? 36
                                              : 34 + cells(page.prompt);
  run.send(value);
  if (!value.empty()) {
    ASSERT_TRUE(run.wait_for_text(echo_row, echo_col, value)) << run.screen();
    const bool bar = &page == &kBoardName;
    EXPECT_EQ(run.fg(echo_row, echo_col), bar ? 1 : is_screen_path(page) ? 14 : 6);
    EXPECT_EQ(run.bg(echo_row, echo_col), bar ? 14 : 0);
  }
  ASSERT_TRUE(type_until(run, "\r", "Option: ")) << run.screen();
  EXPECT_EQ(run.text(option_row, 27, 23), "Option:              " + page.digit + " ")
      << "the option row shows the submenu answer, not the value\n"
      << run.screen();
  EXPECT_EQ(run.row_text(7), std::string(80, ' ')) << "the page is gone";
}

// Visits every page once: expects each to show the value in `held` and types
// the value in `typed` there. Starts and ends at the main menu.
void visit_every_page(TerminalRun& run, const std::vector<std::string>& held,
                      const std::vector<std::string>& typed) {
  run.send("2");
  await_option(run, 19);
  for (const Page* page : kMainConfigurationPages) {
    SCOPED_TRACE("page " + page->digit);
    open_page(run, *page);
    expect_page(run, *page, held[page->setting]);
    answer_page(run, *page, typed[page->setting]);
  }
  ASSERT_TRUE(type_until(run, "5\r", kMainMenuLine)) << run.screen();
  await_main_menu(run);
  run.send("3");
  await_option(run, 17);
  SCOPED_TRACE("screen path");
  open_page(run, kScreenPath);
  expect_page(run, kScreenPath, held[2]);
  answer_page(run, kScreenPath, typed[2]);
  ASSERT_TRUE(type_until(run, "2\r", kMainMenuLine)) << run.screen();
  await_main_menu(run);
}

class SetupPages : public ::testing::Test {
 protected:
  Board board;
};

// Values with blanks around them, a comma, a count that is not one of the
// six and a path without its final backslash are held, shown on the next
// visit and saved exactly as typed.
TEST_F(SetupPages, EveryPageShowsTheValueHeldAndStoresWhatIsTyped) {
  board.write("LUMEN-A.CFG", settings_lines("y", "N", "C:\\BBS\\LUMEN\\TEXT\\", "10", "Test Board"));
  const std::vector<std::string> from_file = {"y", "N", "C:\\BBS\\LUMEN\\TEXT\\", "10", "Test Board"};
  const std::vector<std::string> typed = {" Y", " yes ", "C:\\BBS\\ART", "7", "Night Owl, Inc."};
  auto run = start_at_main_menu(board);
  visit_every_page(*run, from_file, typed);
  visit_every_page(*run, typed, typed);
  answer_save_question(*run, "Y");
  expect_goodbye(*run);
  EXPECT_EQ(board.read("LUMEN-A.CFG"), saved_settings(" Y", " yes ", "C:\\BBS\\ART", "7", "Night Owl, Inc."));
}

// The file the test above leaves reads back by the item rule: blanks around
// a value dropped, the board name up to its comma. Enter alone empties every
// value.
TEST_F(SetupPages, SavedValuesReadBackAndEnterAloneEmptiesThem) {
  board.write("LUMEN-A.CFG", saved_settings(" Y", " yes ", "C:\\BBS\\ART", "7", "Night Owl, Inc."));
  auto run = start_at_main_menu(board);
  const std::vector<std::string> empty(5);
  visit_every_page(*run, {"Y", "yes", "C:\\BBS\\ART", "7", "Night Owl"}, empty);
  visit_every_page(*run, empty, empty);
  answer_save_question(*run, "");
  expect_goodbye(*run);
  EXPECT_EQ(board.read("LUMEN-A.CFG"), saved_settings("", "", "", "", ""));
}

// Values typed in LUMSETUP and saved, then a logon with LUMEN-3 on the same
// board. No DATES.DEF is there, so a logon that looks for a date screen ends
// with the error line; that is how a special-dates value read as yes shows.
TEST_F(SetupPages, LumenThreeTakesTheSavedValues) {
  struct Case {
    std::string ask_first, special_dates, screen_count;
    bool asks, scans, rotates;
  };
  const Case cases[] = {
      {"Y", "yes", "5", true, false, true},   {" Y", "N", "7", true, false, false},
      {"yes", " Y", "5", false, true, false}, {"y", "", "10", true, false, true},
      {"", "", "", false, false, false},  // Enter alone at every page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.ask_first + "' '" + c.special_dates + "' '" + c.screen_count + "'");
    Board b;
    for (int k = 1; k <= 10; ++k) {
      b.write("W" + std::to_string(k) + ".ANS", "\x1b[5;1H\x1b[32mSCREEN " + std::to_string(k) + "\x1b[0m");
    }
    b.write("LAST.RAN", "1\r\n");
    b.write("WHO.REG", "Alice Smith\r\nEND\r\n");
    {
      auto run = start_at_main_menu(b);
      run->send("2");
      await_option(*run, 19);
      const std::vector<std::pair<const Page*, std::string>> answers = {{&kSpecialDates, c.special_dates},
                                                                        {&kBoardName, "Night Owl, Inc."},
                                                                        {&kScreenCount, c.screen_count},
                                                                        {&kQuestionPrompt, c.ask_first}};
      for (const auto& [page, value] : answers) {
        open_page(*run, *page);
        answer_page(*run, *page, value);
      }
      ASSERT_TRUE(type_until(*run, "5\r", kMainMenuLine)) << run->screen();
      await_main_menu(*run);
      answer_save_question(*run, "Y");
      expect_goodbye(*run);
    }
    ASSERT_EQ(b.read("LUMEN-a.cfg"),
              saved_settings(c.ask_first, c.special_dates, "", c.screen_count, "Night Owl, Inc."));

    RunOptions options = in(b);
    TerminalRun logon(LUMEN3_PATH, {}, options);
    // The banner, then the question or not: either way the logon has come
    // to a key (or to its end) before the question is looked for.
    ASSERT_TRUE(logon.wait_for_input([&] { return logon.text(1, 1, 21) == " Lumen Version 3.01  "; }))
        << logon.screen();
    EXPECT_EQ(logon.text(2, 1, 50) == " Would you like to see the Login Screen? (Y/n) -> ", c.asks)
        << logon.screen();
    if (c.asks) logon.send("\r");
    if (c.scans) {
      EXPECT_EQ(logon.wait_exit(), 1);
      EXPECT_EQ(logon.error_output(), "LUMEN-3: DATES.DEF: file not found\n");
      EXPECT_EQ(b.read("LAST.RAN"), "1\r\n");
      continue;
    }
    if (c.rotates) {
      ASSERT_TRUE(logon.wait_for_text(5, 1, "SCREEN 1")) << logon.screen();
    }
    logon.wait_for_input([&] { return logon.cursor() == std::make_pair(1, 1); });
    ASSERT_TRUE(logon.running()) << "waits for Enter\n" << logon.screen();
    EXPECT_EQ(logon.output().find("SCREEN"), c.rotates ? logon.output().find("SCREEN 1") : std::string::npos);
    logon.send("\r");
    ASSERT_TRUE(logon.wait_for_text(1, 1, " [")) << logon.screen();
    EXPECT_EQ(logon.wait_exit(), 0);
    EXPECT_EQ(logon.error_output(), "");
    EXPECT_EQ(b.read("LAST.RAN"), c.rotates ? "2\r\n" : "1\r\n");

    // The supporters list ends its prompt with the name up to the comma.
    TerminalRun list(LUMEN3_PATH, {"/R"}, options);
    ASSERT_TRUE(list.wait_for_text(9, 1, "             Press Enter to Return to Night Owl")) << list.screen();
    list.wait_for_cursor(9, 48);
    EXPECT_EQ(list.cursor(), std::make_pair(9, 48));
    list.send("\r");
    EXPECT_EQ(list.wait_exit(), 0);
  }
}

}  // namespace
}  // namespace lumen::test
