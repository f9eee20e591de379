// LUMSETUP's main menu, its shared submenu screen and the save on the way
// out, run for real on a pseudo-terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/credits.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/screen_model.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::vector<std::string> kEntries = {
    "1) File Creation",   "2) Main Configuration", "3) Paths and File Names", "4) Inforamtion",
    "5) Parmeters Setup", "6) Configure Easel",    "7) Configure Enroll",     "8) Exit Configuration"};

const std::string kGoodSettings = settings_lines("Y", "N", "C:\\BBS\\LUMEN\\TEXT\\", "10", "Test Board");

class Setup : public ::testing::Test {
 protected:
  Board board;
};

TEST_F(Setup, MainMenuTextsPlacesAndColours) {
  board.write("LUMEN-A.CFG", kGoodSettings);
  auto run = start_at_main_menu(board);
  struct Line {
    int row, col;
    std::string text;
  };
  for (const Line& line : {Line{7, 20, "Lumen Version 3.01 Configuration Program"},
                           Line{8, 20, "    Made For Searchlight Version 2.25"},
                           Line{11, 22, std::string(35, '-')}}) {
    const int len = static_cast<int>(line.text.size());
    EXPECT_EQ(run->text(line.row, 1, line.col - 1), std::string(line.col - 1, ' ')) << line.row;
    EXPECT_EQ(run->text(line.row, line.col, len), line.text) << line.row;
    EXPECT_EQ(run->text(line.row, line.col + len, 81 - line.col - len),
              std::string(81 - line.col - len, ' '))
        << line.row;
    for (int col : {line.col, line.col + len - 1}) {
      EXPECT_EQ(run->fg(line.row, col), 0) << line.row << "," << col;
      EXPECT_EQ(run->bg(line.row, col), 3) << line.row << "," << col;
    }
  }
  EXPECT_EQ(run->text(9, 1, 17), std::string(17, ' '));
  EXPECT_NE(run->text(9, 18, 63).find(std::string(credits::maker)), std::string::npos)
      << run->row_text(9);
  EXPECT_NE(run->text(9, 18, 1), " ");
  EXPECT_EQ(run->fg(9, 18), 0);
  EXPECT_EQ(run->bg(9, 18), 3);
  for (int i = 0; i < 8; ++i) {
    const int row = 12 + i;
    EXPECT_EQ(run->text(row, 22, 35), padded(kEntries[i], 35)) << row;
    const int fg = i == 0 ? 12 : 1, bg = i == 0 ? 0 : 7;
    for (int col : {22, 56}) {
      EXPECT_EQ(run->fg(row, col), fg) << row << "," << col;
      EXPECT_EQ(run->bg(row, col), bg) << row << "," << col;
    }
    EXPECT_EQ(run->bg(row, 21), 3) << row;
    EXPECT_EQ(run->bg(row, 57), 3) << row;
  }
  for (int row : {1, 6, 10, 20, 25}) {
    EXPECT_EQ(run->row_text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(run->bg(row, 1), 3) << row;
    EXPECT_EQ(run->bg(row, 80), 3) << row;
  }
}

// "The Choice Was #" stands only until the next screen clears it, so it is
// checked on a replay of the output up to that clear.
TEST_F(Setup, ChoiceLineShowsTheEntryChosenWithoutEnterForADigit) {
  struct Case {
    std::string keys;
    int chosen;
  };
  const Case cases[] = {
      {"5", 5},                      // a digit chooses at once
      {"\x1b[B\x1b[B\r", 3},         // Down, Down, Enter
      {"\x1b[A\r", 8},               // Up from entry 1 wraps to 8
      {"\x1b[F\x1b[A\x1b", 7},       // End, Up, Escape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    board.write("LUMEN-A.CFG", kGoodSettings);
    auto run = start_at_main_menu(board);
    const std::size_t menu_drawn = run->output().size();
    run->send(c.keys);
    const std::string line = "The Choice Was # " + std::to_string(c.chosen) + " ";
    ASSERT_TRUE(run->wait_until([&] {
      const auto at = run->output().find("The Choice Was #", menu_drawn);
      return at != std::string::npos && run->output().find("\x1b[2J", at) != std::string::npos;
    })) << run->screen();
    const std::string& output = run->output();
    const auto cleared = output.find("\x1b[2J", output.find("The Choice Was #", menu_drawn));
    ScreenModel before_next(std::string_view(output).substr(0, cleared));
    EXPECT_EQ(before_next.text(20, 1, 19), std::string(19, ' '));
    EXPECT_EQ(before_next.text(20, 20, static_cast<int>(line.size())), line);
    EXPECT_EQ(before_next.text(20, 20 + static_cast<int>(line.size()), 5), "     ");
    for (int col : {20, 36, 37}) {
      EXPECT_EQ(before_next.fg(20, col), 1) << col;
      EXPECT_EQ(before_next.bg(20, col), 7) << col;
    }
    for (int row = 12; row <= 19; ++row) {
      const bool chosen = row - 11 == c.chosen;
      EXPECT_EQ(before_next.fg(row, 22), chosen ? 12 : 1) << row;
      EXPECT_EQ(before_next.bg(row, 22), chosen ? 0 : 7) << row;
    }
    if (c.chosen == 8) {
      answer_save_question(*run, "N");
      expect_goodbye(*run);
    }
  }
}

struct Submenu {
  std::string key;  // chosen at the main menu
  std::string title;
  std::vector<std::string> entries;
  int option_row;
};

const Submenu kMainConfiguration = {
    "2",
    "                Lumen Version 3.01 Main Configuration Program",
    {"Install Special Dates", "Enter Bulletin Board Name", "Enter Number Of Login Screens",
     "Enable / Disable Question Prompt", "Quit to Main Menu"},
    19};
const Submenu kPaths = {"3",
                        "        Lumen Version 3.01 Paths & File Names Configuration Program",
                        {"Path to Screens", "Quit to Main Menu"},
                        17};

TEST_F(Setup, SubmenuScreenLayout) {
  for (const Submenu& menu : {kMainConfiguration, kPaths}) {
    SCOPED_TRACE(menu.title);
    board.write("LUMEN-A.CFG", kGoodSettings);
    auto run = start_at_main_menu(board);
    run->send(menu.key);
    await_option(*run, menu.option_row);
    const int entries = static_cast<int>(menu.entries.size());
    const int hint_row = 9 + entries + 1;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(run->bg(row, 1), 0) << row;
      EXPECT_EQ(run->bg(row, 80), 0) << row;
      if (row == 4 || row == 5 || row == 6 || (row >= 9 && row < 9 + entries) || row == hint_row ||
          row == menu.option_row) {
        continue;
      }
      EXPECT_EQ(run->row_text(row), std::string(80, ' ')) << row;
    }
    EXPECT_EQ(run->row_text(4), padded(menu.title, 80));
    EXPECT_EQ(run->fg(4, 17), 14);
    EXPECT_NE(run->row_text(5).find(std::string(credits::maker)), std::string::npos) << run->row_text(5);
    const auto credit_start = run->row_text(5).find_first_not_of(' ');
    EXPECT_EQ(run->fg(5, static_cast<int>(credit_start) + 1), 12);
    EXPECT_EQ(run->row_text(6),
              padded("            For Searchlight Bulletin Board Software Version 2.25x", 80));
    EXPECT_EQ(run->fg(6, 13), 11);
    for (int i = 0; i < entries; ++i) {
      const std::string line = std::string(20, ' ') + std::to_string(i + 1) + ">  " + menu.entries[i];
      EXPECT_EQ(run->row_text(9 + i), padded(line, 80)) << i;
      EXPECT_EQ(run->fg(9 + i, 21), 3) << i;
      EXPECT_EQ(run->fg(9 + i, 25), 3) << i;
    }
    EXPECT_EQ(run->row_text(hint_row),
              padded("             Type ?number for information on that Certian Option", 80));
    EXPECT_EQ(run->fg(hint_row, 14), 14);
    // The option row: "Option: " over the first 8 blanks of the 21-blank bar.
    const int r = menu.option_row;
    EXPECT_EQ(run->row_text(r), padded(std::string(26, ' ') + "Option:", 80));
    for (int col = 27; col <= 34; ++col) {
      EXPECT_EQ(run->fg(r, col), 14) << col;
      EXPECT_EQ(run->bg(r, col), 0) << col;
    }
    for (int col = 35; col <= 47; ++col) EXPECT_EQ(run->bg(r, col), 9) << col;
    EXPECT_EQ(run->bg(r, 26), 0);
    EXPECT_EQ(run->bg(r, 48), 0) << "nothing answered yet";
    EXPECT_EQ(run->cursor(), std::make_pair(r, 35));
    run->send("ab");
    ASSERT_TRUE(run->wait_for_text(r, 35, "ab")) << run->screen();
    EXPECT_EQ(run->fg(r, 35), 2);
    EXPECT_EQ(run->bg(r, 36), 9);
  }
}

TEST_F(Setup, OptionRowShowsTheLastAnswerInEverySubmenu) {
  board.write("LUMEN-A.CFG", kGoodSettings);
  auto run = start_at_main_menu(board);
  run->send("2");
  await_option(*run, 19);
  for (const std::string answer : {"9", "?1", " 1", "1.", "Quit"}) {
    SCOPED_TRACE(answer);
    run->send(answer + "\r");
    ASSERT_TRUE(run->wait_for_text(19, 48, answer)) << run->screen();
    await_option(*run, 19);
    EXPECT_EQ(run->text(19, 27, 21 + static_cast<int>(answer.size()) + 1),
              "Option:              " + answer + " ");
    const int end = 48 + static_cast<int>(answer.size());
    for (int col : {35, 47, 48, end - 1}) {
      EXPECT_EQ(run->fg(19, col), 2) << col;
    }
    EXPECT_EQ(run->bg(19, 48), 9);
    EXPECT_EQ(run->bg(19, end - 1), 9);
    EXPECT_EQ(run->bg(19, end), 0);
    EXPECT_EQ(run->cursor(), std::make_pair(19, 35));
    EXPECT_EQ(run->row_text(7), std::string(80, ' ')) << "no settings page was drawn";
  }
  run->send("5\r");
  await_main_menu(*run);
  run->send("3");
  await_option(*run, 17);
  EXPECT_EQ(run->text(17, 48, 2), "5 ") << "the answer that left the other submenu";
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(17, 48, " ")) << run->screen();
  await_option(*run, 17);
  EXPECT_EQ(run->bg(17, 48), 0) << "an empty answer is shown as nothing";
}

TEST_F(Setup, QuitToMainMenuStartsOnEntryOne) {
  struct Case {
    std::string key, quit;
    int option_row;
  };
  for (const Case& c : {Case{"3", "2", 17}, Case{"2", "5", 19}}) {
    SCOPED_TRACE(c.key);
    board.write("LUMEN-A.CFG", kGoodSettings);
    auto run = start_at_main_menu(board);
    run->send(c.key);
    await_option(*run, c.option_row);
    run->send(c.quit + "\r");
    await_main_menu(*run);
    for (int row = 13; row <= 19; ++row) EXPECT_EQ(run->fg(row, 22), 1) << row;
    answer_save_question(*run, "n");
    expect_goodbye(*run);
  }
}

TEST_F(Setup, SaveQuestionLayout) {
  board.write("LUMEN-A.CFG", kGoodSettings);
  auto run = start_at_main_menu(board);
  run->send("8");
  ASSERT_TRUE(run->wait_for_text(1, 1, " Do you want to save the Configuration Settings Y/N -> "))
      << run->screen();
  run->wait_for_cursor(1, 56);
  for (int col : {1, 2, 48, 52, 55, 80}) {
    EXPECT_EQ(run->fg(1, col), 14) << col;
    EXPECT_EQ(run->bg(1, col), 0) << col;
  }
  for (int col = 49; col <= 51; ++col) {
    EXPECT_EQ(run->fg(1, col), 14) << col;
    EXPECT_EQ(run->bg(1, col), 1) << col;
  }
  EXPECT_EQ(run->cursor(), std::make_pair(1, 56));
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(run->row_text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(run->bg(row, 1), 0) << row;
  }
}

TEST_F(Setup, OnlyNOrLowerNLeavesTheFileUntouched) {
  struct Case {
    std::string answer;
    bool saves;
  };
  const Case cases[] = {{"N", false}, {"n", false}, {"Y", true},   {"y", true},  {"no", true},
                        {"NO", true}, {"x", true},  {"", true},    {" N", true}, {"N ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    // A file without the trailer: a save shows as the trailer appearing.
    board.write("LUMEN-A.CFG", kGoodSettings);
    auto run = start_at_main_menu(board);
    answer_save_question(*run, c.answer);
    expect_goodbye(*run);
    EXPECT_EQ(run->fg(1, 1), 14);
    EXPECT_EQ(run->bg(1, 1), 0);
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(run->row_text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(board.read("LUMEN-A.CFG"),
              c.saves ? saved_settings("Y", "N", "C:\\BBS\\LUMEN\\TEXT\\", "10", "Test Board")
                      : kGoodSettings);
    EXPECT_EQ(run->error_output(), "");
  }
}

TEST_F(Setup, FirstRunWithoutASettingsFileSavesFiveEmptyValues) {
  auto run = start_at_main_menu(board);
  answer_save_question(*run, "");
  expect_goodbye(*run);
  const std::string expected = saved_settings("", "", "", "", "");
  EXPECT_EQ(board.read("LUMEN-a.cfg"), expected);
  EXPECT_EQ(board.names(), std::vector<std::string>{"LUMEN-a.cfg"})
      << "created under the name the program spells";
  for (std::string_view line : credits::settings_trailer) EXPECT_LT(line.size(), 72u) << line;
}

TEST_F(Setup, FileWithFourValuesKeepsThemAndLeavesTheBoardNameEmpty) {
  board.write("LUMEN-A.CFG", "y\r\nY\r\ntext\\\r\n15\r\n");
  auto run = start_at_main_menu(board);
  answer_save_question(*run, "Y");
  expect_goodbye(*run);
  EXPECT_EQ(board.read("LUMEN-A.CFG"), saved_settings("y", "Y", "text\\", "15", ""));
}

// Sets screen_count to "7" through the main configuration submenu and
// comes back to the main menu.
void set_screen_count(TerminalRun& run, std::string_view value) {
  run.send("2");
  await_option(run, 19);
  run.send("3\r");
  ASSERT_TRUE(run.wait_for_text(18, 34, "# of login Screens to install -> ")) << run.screen();
  run.send(std::string(value) + "\r");
  await_option(run, 19);
  run.send("5\r");
  await_main_menu(run);
}

std::string dir_entry_kind(const Board& board, const std::string& name) {
  struct stat st {};
  if (::lstat((board.path() + "/" + name).c_str(), &st) != 0) return "missing";
  if (S_ISDIR(st.st_mode)) return "directory";
  return "file " + std::to_string(st.st_mode & 0777);
}

struct Failure {
  std::string what;
  bool no_room;                           // run with files limited to 0 bytes
  std::function<void(Board&)> before;     // before the start
  std::function<void(Board&)> while_run;  // after the start, before the saves
  std::string reason;
};

const std::vector<Failure>& failures_after_a_good_start() {
  static const std::vector<Failure> failures = {
      {"full disk", true, [](Board& b) { b.write("LUMEN-A.CFG", kGoodSettings); }, nullptr,
       "disk full"},
      {"write-protected file", false,
       [](Board& b) {
         b.write("LUMEN-A.CFG", kGoodSettings);
         ::chmod((b.path() + "/LUMEN-A.CFG").c_str(), 0444);
       },
       nullptr, "access denied"},
      {"directory in its place", false, [](Board& b) { b.write("LUMEN-A.CFG", kGoodSettings); },
       [](Board& b) {
         ::unlink((b.path() + "/LUMEN-A.CFG").c_str());
         ::mkdir((b.path() + "/LUMEN-A.CFG").c_str(), 0755);
       },
       "access denied"},
  };
  return failures;
}

TEST_F(Setup, FailedSaveReturnsToTheMainMenuOnceThenEndsTheProgram) {
  for (const Failure& f : failures_after_a_good_start()) {
    SCOPED_TRACE(f.what);
    Board b;
    f.before(b);
    const std::string kind_before = dir_entry_kind(b, "LUMEN-A.CFG");
    auto run = start_at_main_menu(b, f.no_room ? no_room_in(b) : in(b));
    if (f.while_run) f.while_run(b);
    const std::string kind = dir_entry_kind(b, "LUMEN-A.CFG");
    set_screen_count(*run, "7");

    answer_save_question(*run, "Y");
    await_main_menu(*run);  // the recovery point: the main menu again
    EXPECT_EQ(run->error_output(), "");
    // The edited value is still held.
    run->send("2");
    await_option(*run, 19);
    run->send("3\r");
    ASSERT_TRUE(run->wait_for_text(18, 34, "# of login Screens to install -> ")) << run->screen();
    EXPECT_EQ(run->text(17, 34, 30), "Configuration File Reads -> 7 ");
    run->send("7\r");
    await_option(*run, 19);
    run->send("5\r");
    await_main_menu(*run);

    answer_save_question(*run, "");
    EXPECT_EQ(run->wait_exit(), 1);
    EXPECT_EQ(run->error_output(), "LUMSETUP: LUMEN-a.cfg: " + f.reason + "\n");
    EXPECT_EQ(run->text(1, 1, 9), " Do you w") << "no goodbye after a save that did not happen";
    EXPECT_EQ(dir_entry_kind(b, "LUMEN-A.CFG"), kind);
    if (kind != "directory") {
      EXPECT_EQ(b.read("LUMEN-A.CFG"), kGoodSettings);
    }
    EXPECT_EQ(b.names(), std::vector<std::string>{"LUMEN-A.CFG"});
    (void)kind_before;
  }
}

TEST_F(Setup, AfterAFailedStartTheFirstFailedSaveEndsTheProgram) {
  const std::vector<Failure> failures = {
      {"no file, full disk", true, [](Board&) {}, nullptr, "disk full"},
      {"four values, write-protected", false,
       [](Board& b) {
         b.write("LUMEN-A.CFG", "Y\r\nN\r\n\r\n5\r\n");
         ::chmod((b.path() + "/LUMEN-A.CFG").c_str(), 0444);
       },
       nullptr, "access denied"},
      {"no file, then a directory in its place", false, [](Board&) {},
       [](Board& b) { ::mkdir((b.path() + "/LUMEN-A.CFG").c_str(), 0755); }, "access denied"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    Board b;
    f.before(b);
    const std::string before = b.exists("LUMEN-A.CFG") ? b.read("LUMEN-A.CFG") : "";
    auto run = start_at_main_menu(b, f.no_room ? no_room_in(b) : in(b));
    if (f.while_run) f.while_run(b);
    const std::string kind = dir_entry_kind(b, "LUMEN-A.CFG");
    answer_save_question(*run, "Y");
    EXPECT_EQ(run->wait_exit(), 1);
    EXPECT_EQ(run->error_output(), "LUMSETUP: LUMEN-a.cfg: " + f.reason + "\n");
    EXPECT_EQ(run->text(1, 1, 9), " Do you w") << "no goodbye after a save that did not happen";
    EXPECT_EQ(dir_entry_kind(b, "LUMEN-A.CFG"), kind);
    if (kind.starts_with("file")) {
      EXPECT_EQ(b.read("LUMEN-A.CFG"), before);
    }
    const std::vector<std::string> left =
        kind == "missing" ? std::vector<std::string>{} : std::vector<std::string>{"LUMEN-A.CFG"};
    EXPECT_EQ(b.names(), left);
  }
}

}  // namespace
}  // namespace lumen::test
