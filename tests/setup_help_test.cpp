// LUMSETUP's help: the information, Easel and Enrolled submenus, the six
// pages behind them and the parameters page, run for real on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/credits.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

constexpr int kOptionRow = 17;
const std::string kEndBar = " <> End Of File <> Press Enter.";

// One row of a page below its title bar. With `exact`, the row reads `text`
// blank-filled to 80 columns; otherwise the wording is this program's own and
// the row only has to begin with `text` and carry something after it. Every
// column in `word_starts` begins a word.
struct Line {
  int row;
  int fg;
  std::string text;
  bool exact = true;
  std::vector<int> word_starts = {};
};

struct Page {
  std::string answer;  // chosen at its submenu
  std::string title;
  std::size_t title_length;
  std::vector<Line> lines;  // every other row up to the end bar is empty
  int end_row;
  std::string typed;  // the line typed at the wait for Enter
};

struct HelpSubmenu {
  std::string key;  // chosen at the main menu
  std::string title;
  std::vector<std::string> entries;
  Page first, second;
};

const std::vector<Line> kSignature = {{15, 14, "", false}, {16, 14, "", false}};

const std::vector<Line> kListFileAdvice = {
    {9, 14, "    This is an example of what the file should look like you must"},
    {10, 14, "  Have the END command at the end of the File.  You can create this"},
    {11, 14, "  in any text editor."},
    {13, 14, "    This file must be in the normal Lumen Directory when the"},
    {14, 14, "  LUMEN-3.EXE file is located."},
};

std::vector<Line> joined(std::vector<Line> lines, const std::vector<Line>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const HelpSubmenu kInformation = {
    "4",
    "             Lumen Version 3.01 Information Configuration Program",
    {"Information on Vireo BBS", "What is new in Lumen Version 3.01", "Quit to Main Menu"},
    {"1", "  Information on Vireo Bulletin Board System", 79,
     joined({{4, 14, "", false},
             {5, 14, "", false},
             {6, 14, "", false},
             {7, 14, "", false},
             {8, 14, "", false},
             {10, 9, "", false},
             {12, 14, "", false},
             {13, 14, "", false}},
            kSignature),
     18, "3"},
    {"2", "  What is new in Version 3.01 of Lumen", 78,
     joined({{4, 14, "  1> New Configuration program"},
             {5, 14, "  2> Can get up to 30 random Screens installed now."},
             {6, 14, "  3> Can Specify to use ONLY Special dates"},
             {7, 14, "  4> Can Specify to use ONLY Random Screens and no Special Dates"},
             {8, 14, "  5> Can Use Boath Special dates & Random Screens"},
             {9, 14, "  6> Less Configuration options"},
             {10, 14, "  7> Fixed Spelling Errors"},
             {11, 14, "  8> Re did the Source code to Lumen (Smaller now)"},
             {12, 14, "  9> Specify Paths to screens"}},
            kSignature),
     18, ""},
};

const HelpSubmenu kEasel = {
    "6",
    "             Lumen Version 3.01 Easel Configuration Program",
    {"Information on Easel", "How to Configure Easel", "Quit to Main Menu"},
    {"1", "  Information On Easel 2.0", 80,
     {{3, 14, "    Easel is a program that will let your users view Ansi files with"},
      {4, 14, "  ease.  This program can be very usefull for Artistic Sysops or bbs's"},
      {5, 14, "  with a ansi Graphic Subboard."}},
     7, "read it"},
    {"2", "  Configuring Easel 2.0", 80,
     joined({{3, 14, "    File Creation -  You must Create a file called *FILE.DEF*"},
             {5, 14, "            Example:  Fire              Live           LAWN", true, {23, 41, 56}},
             {6, 14, "                      Vireo", true, {23}},
             {7, 14, "                      END", true, {23}}},
            kListFileAdvice),
     17, "1"},
};

const HelpSubmenu kEnrolled = {
    "7",
    "            Lumen Version 3.01 Enrolled Configuration Program",
    {"Information on Enrolled", "How to Configure Enrolled", "Quit to Main Menu"},
    {"1", "  Information On Enrolled 2.0", 80,
     {{3, 14, "    Enrolled is a program made for those SysOps who Charge for"},
      {4, 14, "  Access on their Bulletin Board System.  To run this you must"},
      {5, 14, "  use the LUMEN /R"},
      {6, 14, "  Option."}},
     9, "2"},
    {"2", "  Configuring Enrolled 2.0", 80,
     joined({{3, 14, "    File Creation -  You must Create a file called *WHO.REG*"},
             {5, 14, "            Example:  ", false, {23, 47}},
             {6, 14, std::string(22, ' '), false, {23}},
             {7, 14, "                      END"}},
            kListFileAdvice),
     17, " ?"},
};

const HelpSubmenu* const kSubmenus[] = {&kInformation, &kEasel, &kEnrolled};

class Help : public ::testing::Test {
 protected:
  void SetUp() override { board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board")); }

  // LUMSETUP at `menu`, waiting for its option.
  std::unique_ptr<TerminalRun> start_at(const HelpSubmenu& menu) {
    auto run = start_at_main_menu(board);
    EXPECT_TRUE(type_until(*run, menu.key, menu.title)) << run->screen();
    await_option(*run, kOptionRow);
    return run;
  }

  Board board;
};

// Cells from `first` to `last` of `row` have background `bg`.
void expect_bg(const TerminalRun& run, int row, int first, int last, int bg) {
  for (int col = first; col <= last; ++col) EXPECT_EQ(run.bg(row, col), bg) << row << "," << col;
}

// The answer field of the option row shows `answer` after its 21 blanks.
void expect_answer_shown(const TerminalRun& run, const std::string& answer) {
  const int length = static_cast<int>(answer.size());
  EXPECT_EQ(run.text(kOptionRow, 27, 22 + length), "Option: " + std::string(13, ' ') + answer + " ");
  expect_bg(run, kOptionRow, 35, 47 + length, 9);
  for (int col = 48; col < 48 + length; ++col) EXPECT_EQ(run.fg(kOptionRow, col), 2) << col;
  EXPECT_EQ(run.bg(kOptionRow, 48 + length), 0);
  EXPECT_EQ(run.cursor(), std::make_pair(kOptionRow, 35));
}

TEST_F(Help, SubmenuRowsTextsAndColours) {
  for (const HelpSubmenu* menu : kSubmenus) {
    SCOPED_TRACE(menu->title);
    auto run = start_at(*menu);
    EXPECT_EQ(run->row_text(4), padded(menu->title));
    const int title_start = static_cast<int>(menu->title.find_first_not_of(' ')) + 1;
    EXPECT_EQ(run->fg(4, title_start), 14);
    EXPECT_NE(run->row_text(5).find(std::string(credits::maker)), std::string::npos) << run->row_text(5);
    EXPECT_EQ(run->fg(5, static_cast<int>(run->row_text(5).find_first_not_of(' ')) + 1), 12);
    EXPECT_EQ(run->row_text(6), padded("            For Searchlight Bulletin Board Software Version 2.25x"));
    EXPECT_EQ(run->fg(6, 13), 11);
    for (int i = 0; i < 3; ++i) {
      const int row = 9 + i;
      EXPECT_EQ(run->row_text(row), padded(std::string(20, ' ') + std::to_string(i + 1) + ">  " + menu->entries[i]));
      for (int col : {21, 25}) {
        EXPECT_EQ(run->fg(row, col), 3) << row << "," << col;
        EXPECT_EQ(run->bg(row, col), 0) << row << "," << col;
      }
    }
    EXPECT_EQ(run->row_text(13), padded("             Type ?number for information on that Certian Option"));
    EXPECT_EQ(run->fg(13, 14), 14);
    for (int row : {1, 2, 3, 7, 8, 12, 14, 15, 16}) expect_empty_row(*run, row);
    for (int row = kOptionRow + 1; row <= 25; ++row) expect_empty_row(*run, row);
    EXPECT_EQ(run->row_text(kOptionRow), padded(std::string(26, ' ') + "Option:"));
    EXPECT_EQ(run->fg(kOptionRow, 27), 14);
    expect_bg(*run, kOptionRow, 27, 34, 0);
    expect_bg(*run, kOptionRow, 35, 47, 9);
    EXPECT_EQ(run->bg(kOptionRow, 48), 0) << "nothing answered yet";
    EXPECT_EQ(run->cursor(), std::make_pair(kOptionRow, 35));
  }
}

// Only "1" and "2" open a page and only "3" leaves; every other line, the
// ones that merely look like them included, draws the submenu again showing
// what was typed.
TEST_F(Help, OtherAnswersRedrawTheSubmenuAndThreeQuits) {
  for (const HelpSubmenu* menu : kSubmenus) {
    SCOPED_TRACE(menu->title);
    auto run = start_at(*menu);
    for (const std::string answer : {"4", "", " 3", "3 ", "03", "?3", "?1", "1.", "Quit"}) {
      SCOPED_TRACE("answer '" + answer + "'");
      ASSERT_TRUE(type_until(*run, answer + "\r", menu->title)) << run->screen();
      EXPECT_EQ(run->row_text(4), padded(menu->title));
      expect_answer_shown(*run, answer);
      EXPECT_EQ(times_printed(*run, kEndBar), 0u) << "no page was drawn";
    }
    ASSERT_TRUE(type_until(*run, "3\r", kMainMenuLine)) << run->screen();
    await_main_menu(*run);
    for (int row = 13; row <= 19; ++row) EXPECT_EQ(run->fg(row, 22), 1) << row;
    EXPECT_EQ(times_printed(*run, kEndBar), 0u);
  }
}

TEST_F(Help, EachPageItsRowsBarsAndWayBack) {
  for (const HelpSubmenu* menu : kSubmenus) {
    for (const Page* page : {&menu->first, &menu->second}) {
      SCOPED_TRACE(page->title);
      auto run = start_at(*menu);
      ASSERT_TRUE(type_until(*run, page->answer + "\r", kEndBar)) << run->screen();

      // Title bar: the title blank-filled to the page's length in 14 on 1.
      EXPECT_EQ(run->row_text(1), padded(page->title));
      const int length = static_cast<int>(page->title_length);
      EXPECT_EQ(run->fg(1, 3), 14);
      expect_bg(*run, 1, 1, length, 1);
      expect_bg(*run, 1, length + 1, 80, 0);

      std::vector<bool> listed(26, false);
      for (const Line& line : page->lines) {
        SCOPED_TRACE(line.row);
        listed[line.row] = true;
        const std::string row = run->row_text(line.row);
        if (line.exact) {
          EXPECT_EQ(row, padded(line.text));
        } else {
          EXPECT_EQ(row.substr(0, line.text.size()), line.text);
          EXPECT_NE(row.find_first_not_of(' ', line.text.size()), std::string::npos) << "a row of its own wording";
        }
        const auto first = row.find_first_not_of(' ');
        ASSERT_NE(first, std::string::npos);
        const int start = static_cast<int>(first) + 1;
        EXPECT_EQ(run->fg(line.row, start), line.fg);
        EXPECT_EQ(run->fg(line.row, static_cast<int>(row.find_last_not_of(' ')) + 1), line.fg);
        EXPECT_EQ(run->bg(line.row, start), 0);
        EXPECT_EQ(run->bg(line.row, 80), 0);
        for (int col : line.word_starts) {
          EXPECT_EQ(row[col - 2], ' ') << col;
          EXPECT_NE(row[col - 1], ' ') << col;
        }
      }

      // End bar: 79 columns in 14 on 1, then the wait on the row below.
      const int end = page->end_row;
      EXPECT_EQ(run->row_text(end), padded(kEndBar));
      EXPECT_EQ(run->fg(end, 2), 14);
      expect_bg(*run, end, 1, 79, 1);
      EXPECT_EQ(run->bg(end, 80), 0);
      EXPECT_EQ(run->cursor(), std::make_pair(end + 1, 1));
      for (int row = 2; row <= 25; ++row) {
        if (!listed[row] && row != end) expect_empty_row(*run, row);
      }

      if (!page->typed.empty()) {
        run->send(page->typed);
        ASSERT_TRUE(run->wait_for_text(end + 1, 1, page->typed)) << run->screen();
        const int typed_length = static_cast<int>(page->typed.size());
        for (int col = 1; col <= typed_length; ++col) {
          EXPECT_EQ(run->fg(end + 1, col), 14) << col;
          EXPECT_EQ(run->bg(end + 1, col), 1) << col;
        }
      }
      // Whatever is typed, even a submenu's own answer, leads back to the
      // submenu the page was chosen from, which shows it.
      ASSERT_TRUE(type_until(*run, "\r", menu->title)) << run->screen();
      ASSERT_NO_FATAL_FAILURE(await_option(*run, kOptionRow));
      EXPECT_EQ(run->row_text(4), padded(menu->title));
      expect_answer_shown(*run, page->typed);
      EXPECT_EQ(times_printed(*run, kEndBar), 1u);
      EXPECT_EQ(times_printed(*run, kMainMenuLine), 1u) << "not through the main menu";
    }
  }
}

TEST_F(Help, BothInformationPagesCarryTheSameSignature) {
  auto run = start_at(kInformation);
  std::vector<std::string> signatures;
  for (const std::string answer : {"1", "2"}) {
    ASSERT_TRUE(type_until(*run, answer + "\r", kEndBar)) << run->screen();
    signatures.push_back(run->row_text(15) + run->row_text(16));
    ASSERT_TRUE(type_until(*run, "\r", kInformation.title)) << run->screen();
  }
  EXPECT_EQ(signatures[0], signatures[1]);
  EXPECT_NE(signatures[0].find("Lumen Version 3.01"), std::string::npos) << signatures[0];
}

TEST_F(Help, ParametersPageRowsBarAndReturnToTheMainMenu) {
  struct Row {
    int row, fg;
    std::string label, description;
  };
  const Row rows[] = {
      {3, 14, "  To load only special dates", "-  This option will allow you to only display"},
      {4, 14, "", "-  special dates instead of the title screen"},
      {5, 14, "", "-  .  So you can use a normal title screen."},
      {7, 11, "  LUMEN /D", ""},
      {9, 14, "  To load only Easel", "- This option will allow you to run easel"},
      {10, 14, "", "- ( Read Documention on it )"},
      {12, 13, "  LUMEN /A", ""},
      {14, 14, "  To load ENROLL only", "- This option will allow you to run Enroll"},
      {15, 14, "", "- ( Read Documention on it )"},
      {17, 12, "  LUMEN /R", ""},
  };
  auto run = start_at_main_menu(board);
  const std::string title = "  Parmeters Set up:   Lumen 3.01  For Searchlight Version 2.25x";
  ASSERT_TRUE(type_until(*run, "5", title)) << run->screen();
  ASSERT_TRUE(run->wait_for_text(22, 1, " ")) << run->screen();

  EXPECT_EQ(run->row_text(1), padded(title));
  EXPECT_EQ(run->fg(1, 3), 14);
  expect_bg(*run, 1, 1, 80, 1);
  std::vector<bool> listed(26, false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    listed[r.row] = true;
    const std::string expected = r.description.empty() ? r.label : padded(r.label, 34) + r.description;
    EXPECT_EQ(run->row_text(r.row), padded(expected));
    if (!r.label.empty()) {
      EXPECT_EQ(run->fg(r.row, 3), r.fg);
    }
    if (!r.description.empty()) {
      EXPECT_EQ(run->text(r.row, 35, 1), "-");
      EXPECT_EQ(run->fg(r.row, 35), r.fg);
      EXPECT_EQ(run->bg(r.row, 34), 0);
    }
    EXPECT_EQ(run->bg(r.row, 1), 0);
    EXPECT_EQ(run->bg(r.row, 80), 0);
  }
  // The full-width bar on row 21, then the wait below it.
  EXPECT_EQ(run->row_text(21), std::string(80, ' '));
  expect_bg(*run, 21, 1, 80, 1);
  EXPECT_EQ(run->cursor(), std::make_pair(22, 1));
  for (int row = 2; row <= 25; ++row) {
    if (!listed[row] && row != 21) expect_empty_row(*run, row);
  }
  EXPECT_EQ(times_printed(*run, kEndBar), 0u) << "its own bar, not the pages' end bar";

  run->send("2");
  ASSERT_TRUE(run->wait_for_text(22, 1, "2")) << run->screen();
  EXPECT_EQ(run->fg(22, 1), 14);
  EXPECT_EQ(run->bg(22, 1), 1);
  ASSERT_TRUE(type_until(*run, "\r", kMainMenuLine)) << run->screen();
  await_main_menu(*run);

  // The line typed there is the one the next submenu shows.
  ASSERT_TRUE(type_until(*run, "6", kEasel.title)) << run->screen();
  await_option(*run, kOptionRow);
  expect_answer_shown(*run, "2");
}

}  // namespace
}  // namespace lumen::test
