// LUMSETUP's file creation: resetting LAST.RAN and typing DATES.DEF, run for
// real on a pseudo-terminal, with the bytes of the files checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kSubmenuTitle = "                Lumen Version 3.01 File Configuration Program";
const std::string kLastRanPage = " To create LAST.RAN or not to create";
const std::string kDatesPage = " To create DATES.DEF or not to create";
const std::string kConfirmation = " Do you Want to create this file Y/N -> ";
const std::string kListQuestion = " Do you Want to: ";
const std::string kDone = " Done Creating LAST.RAN, Press Enter to return to the menu.";
const std::string kEditorTitle = " Dates.Def Editor For Lumen Version 3";
const std::string kDatePrompt = " Date -> ";
const std::string kFilePrompt = " File -> ";
const std::string kSaved = "Dates.def is Saved press enter to return to the main menu....";

class FileCreation : public ::testing::Test {
 protected:
  // A good start: the settings file reads, so the recovery point is unused.
  void SetUp() override { board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board")); }

  std::unique_ptr<TerminalRun> start() { return start_at_main_menu(board); }

  // Main menu, file creation submenu, DATES.DEF warning page answered "Y",
  // list mode `mode`: the editor waits for the first date.
  static bool open_editor(TerminalRun& run, const std::string& mode) {
    return type_until(run, "1", kSubmenuTitle) && type_until(run, "2\r", kDatesPage) &&
           type_until(run, "Y\r", kListQuestion) && type_until(run, mode + "\r", kDatePrompt);
  }

  // Types one entry of the editor and waits for the next date prompt.
  static bool type_entry(TerminalRun& run, const std::string& date, const std::string& file) {
    return type_until(run, date + "\r", kFilePrompt) && type_until(run, file + "\r", kDatePrompt);
  }

  Board board;
};

TEST_F(FileCreation, SubmenuRows) {
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle)) << run->screen();
  EXPECT_EQ(run->row_text(4), padded(kSubmenuTitle));
  EXPECT_EQ(run->fg(4, 17), 14);
  const std::string entries[] = {"                    1>  Create LAST.RAN Information File",
                                 "                    2>  Create DATES.DEF Information File",
                                 "                    3>  Quit to Main Menu"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run->row_text(9 + i), padded(entries[i])) << 9 + i;
    EXPECT_EQ(run->fg(9 + i, 21), 3);
    EXPECT_EQ(run->bg(9 + i, 21), 0);
  }
  for (int row : {12, 14, 15}) EXPECT_EQ(run->row_text(row), padded("")) << row;
  EXPECT_EQ(run->row_text(13), padded("             Type ?number for information on that Certian Option"));
  EXPECT_EQ(run->text(16, 27, 8), "Option: ");
  EXPECT_EQ(run->cursor(), std::make_pair(16, 35));
  ASSERT_TRUE(type_until(*run, "3\r", kMainMenuLine)) << run->screen();
  EXPECT_EQ(run->text(7, 20, 40), kMainMenuLine);
}

TEST_F(FileCreation, UnrecognisedSubmenuAnswersRedrawItShowingThem) {
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  for (const std::string answer : {" 1", "01", "?1", "1 ", "4", "?", "three"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    ASSERT_TRUE(type_until(*run, answer + "\r", kSubmenuTitle)) << run->screen();
    EXPECT_EQ(run->text(16, 27, 21 + static_cast<int>(answer.size()) + 1), "Option: " + std::string(13, ' ') + answer + " ");
    for (int col = 48; col < 48 + static_cast<int>(answer.size()); ++col) {
      EXPECT_EQ(run->fg(16, col), 2) << col;
      EXPECT_EQ(run->bg(16, col), 9) << col;
    }
    EXPECT_EQ(run->cursor(), std::make_pair(16, 35));
  }
  EXPECT_FALSE(board.exists("LAST.RAN"));
  EXPECT_FALSE(board.exists("last.ran"));
  EXPECT_FALSE(board.exists("DATES.DEF"));
}

TEST_F(FileCreation, LastRanWarningPage) {
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage)) << run->screen();
  struct Line {
    int row;
    std::string text;
    int fg;
  };
  const Line lines[] = {
      {1, kLastRanPage, 14},
      {2, "", 14},
      {3, " !! WARNING !!", 4},
      {4, "     You are about to create a file that tells Lumen Which file to show next", 9},
      {5, " this file does not matter if you recreate it it will not do anything unless", 9},
      {6, " You have not created it yet.  YOU MUST CREATE IT!", 9},
      {7, "", 14},
  };
  for (const Line& line : lines) {
    EXPECT_EQ(run->row_text(line.row), padded(line.text)) << line.row;
    if (!line.text.empty()) {
      EXPECT_EQ(run->fg(line.row, 2), line.fg) << line.row;
      EXPECT_EQ(run->bg(line.row, 2), 0) << line.row;
    }
  }
  EXPECT_EQ(run->row_text(8), padded(kConfirmation));
  for (int col = 1; col <= 40; ++col) {
    EXPECT_EQ(run->fg(8, col), 14) << col;
    EXPECT_EQ(run->bg(8, col), 0) << col;
  }
  for (int col : {41, 42}) {
    EXPECT_EQ(run->fg(8, col), 2) << col;
    EXPECT_EQ(run->bg(8, col), 9) << col;
  }
  EXPECT_EQ(run->bg(8, 43), 0);
  EXPECT_EQ(run->cursor(), std::make_pair(8, 41));
  run->send("y");
  ASSERT_TRUE(run->wait_for_text(8, 41, "y"));
  EXPECT_EQ(run->fg(8, 41), 2);
  EXPECT_EQ(run->bg(8, 41), 9);
}

TEST_F(FileCreation, LastRanWarningPageAnswers) {
  const std::string before = "7\r\n";
  board.write("LAST.RAN", before);
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage));
  for (const std::string answer : {"yes", " y", "y ", "", "N ", "YY", "j"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    ASSERT_TRUE(type_until(*run, answer + "\r", kLastRanPage)) << run->screen();
    EXPECT_EQ(run->row_text(8), padded(kConfirmation));
    EXPECT_EQ(run->cursor(), std::make_pair(8, 41));
    EXPECT_EQ(board.read("LAST.RAN"), before);
  }
  for (const std::string answer : {"N", "n"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    ASSERT_TRUE(type_until(*run, answer + "\r", kSubmenuTitle)) << run->screen();
    EXPECT_EQ(board.read("LAST.RAN"), before);
    ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage));
  }
  for (const std::string answer : {"Y", "y"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    board.write("LAST.RAN", before);
    ASSERT_TRUE(type_until(*run, answer + "\r", kDone)) << run->screen();
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
    ASSERT_TRUE(type_until(*run, "\r", kSubmenuTitle));
    ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage));
  }
}

TEST_F(FileCreation, LastRanHoldsExactlyOneLineWhateverItHeld) {
  struct Case {
    std::string name;  // as it lies in the board; empty: no file
    std::string before;
  };
  const Case cases[] = {
      {"LAST.RAN", "17\r\n"},
      {"LAST.RAN", "5\r\n3,4\r\n\"quoted\"\r\n" + std::string(5000, 'x') + "\x1a junk"},
      {"LAST.RAN", ""},
      {"Last.Ran", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " holding " + std::to_string(c.before.size()) + " bytes");
    Board case_board;
    case_board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
    case_board.write(c.name, c.before);
    auto run = start_at_main_menu(case_board);
    ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
    ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage));
    ASSERT_TRUE(type_until(*run, "Y\r", kDone)) << run->screen();
    EXPECT_EQ(case_board.read(c.name), "1\r\n");
    // Beside it, the empty lock file of the turns at it, named as it is found.
    std::vector<std::string> expected = {"." + c.name + ".lock", "LUMEN-A.CFG", c.name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(case_board.names(), expected) << "the file is replaced, not joined by another";
  }
}

TEST_F(FileCreation, MissingLastRanIsCreated) {
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage));
  ASSERT_TRUE(type_until(*run, "y\r", kDone)) << run->screen();
  EXPECT_EQ(board.read("last.ran"), "1\r\n");
  EXPECT_EQ(run->row_text(9), padded(""));
  EXPECT_EQ(run->row_text(10), padded(" Creating LAST.RAN....."));
  EXPECT_EQ(run->fg(10, 2), 14);
  EXPECT_EQ(run->bg(10, 2), 0);
  EXPECT_EQ(run->row_text(11), padded(kDone));
  EXPECT_EQ(run->fg(11, 2), 14);
  EXPECT_EQ(run->cursor(), std::make_pair(12, 1));
}

TEST_F(FileCreation, DoneCreatingWaitIsShownByTheNextSubmenu) {
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  for (const std::string typed : {"", "later", "1"}) {
    SCOPED_TRACE("typed '" + typed + "'");
    ASSERT_TRUE(type_until(*run, "1\r", kLastRanPage));
    ASSERT_TRUE(type_until(*run, "Y\r", kDone));
    ASSERT_TRUE(type_until(*run, typed + "\r", kSubmenuTitle)) << run->screen();
    // The submenu answer "1" must not linger in the field.
    EXPECT_EQ(run->text(16, 48, static_cast<int>(typed.size()) + 2), typed + "  ");
    EXPECT_EQ(run->bg(16, 48 + static_cast<int>(typed.size())), 0);
  }
}

TEST_F(FileCreation, DatesDefWarningPageAndListModeQuestion) {
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "2\r", kDatesPage)) << run->screen();
  struct Line {
    int row;
    std::string text;
    int fg;
  };
  const Line page[] = {
      {1, kDatesPage, 14},
      {2, "", 14},
      {3, " !! WARNING !!", 4},
      {4, "     You are about to create a file that tells Lumen Which files to show on", 9},
      {5, " a specific Date.  It does not really matter what you do in it just as long", 9},
      {6, " as you do it correctly.  Lumen will not read this if you do not have the", 9},
      {7, " Special dates option installed under the Main Configuration Option.", 9},
      {8, "", 14},
  };
  for (const Line& line : page) {
    EXPECT_EQ(run->row_text(line.row), padded(line.text)) << line.row;
    if (!line.text.empty()) {
      EXPECT_EQ(run->fg(line.row, 2), line.fg) << line.row;
    }
  }
  EXPECT_EQ(run->row_text(9), padded(kConfirmation));
  EXPECT_EQ(run->fg(9, 40), 14);
  EXPECT_EQ(run->bg(9, 40), 0);
  for (int col : {41, 42}) EXPECT_EQ(run->bg(9, col), 9) << col;
  EXPECT_EQ(run->bg(9, 43), 0);
  EXPECT_EQ(run->cursor(), std::make_pair(9, 41));

  ASSERT_TRUE(type_until(*run, "Y\r", kListQuestion)) << run->screen();
  EXPECT_EQ(run->row_text(1), padded(kDatesPage)) << "drawn below the page, not on a cleared screen";
  EXPECT_EQ(run->text(9, 41, 2), "Y ");
  const Line question[] = {
      {10, "", 12},
      {11, kListQuestion, 12},
      {12, "", 12},
      {13, " Create a Brand new 1> NEW dates file", 12},
      {14, " Continue from the  2> OLD Dates File", 12},
      {15, "", 12},
  };
  for (const Line& line : question) {
    EXPECT_EQ(run->row_text(line.row), padded(line.text)) << line.row;
    if (!line.text.empty()) {
      EXPECT_EQ(run->fg(line.row, 2), 12) << line.row;
      EXPECT_EQ(run->bg(line.row, 2), 0) << line.row;
    }
  }
  EXPECT_EQ(run->row_text(16), padded(" Option -> "));
  for (int col = 1; col <= 12; ++col) {
    EXPECT_EQ(run->fg(16, col), 12) << col;
    EXPECT_EQ(run->bg(16, col), 0) << col;
  }
  for (int col : {13, 14}) {
    EXPECT_EQ(run->fg(16, col), 2) << col;
    EXPECT_EQ(run->bg(16, col), 9) << col;
  }
  EXPECT_EQ(run->bg(16, 15), 0);
  EXPECT_EQ(run->cursor(), std::make_pair(16, 13));
}

TEST_F(FileCreation, DatesDefWarningPageAnswers) {
  const std::string list = "12-25-1993\r\nXMAS.ANS\r\n";
  board.write("DATES.DEF", list);
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "2\r", kDatesPage));
  for (const std::string answer : {"yes", " y", "y ", "", "no"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    ASSERT_TRUE(type_until(*run, answer + "\r", kDatesPage)) << run->screen();
    EXPECT_EQ(run->row_text(9), padded(kConfirmation));
    EXPECT_EQ(run->row_text(11), padded(""));
    EXPECT_EQ(run->cursor(), std::make_pair(9, 41));
  }
  for (const std::string answer : {"N", "n"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    ASSERT_TRUE(type_until(*run, answer + "\r", kSubmenuTitle)) << run->screen();
    ASSERT_TRUE(type_until(*run, "2\r", kDatesPage));
  }
  ASSERT_TRUE(type_until(*run, "y\r", kListQuestion)) << run->screen();
  EXPECT_EQ(run->cursor(), std::make_pair(16, 13));
  EXPECT_EQ(board.read("DATES.DEF"), list);
}

TEST_F(FileCreation, OtherListModeAnswersAskAgainAndKeepTheList) {
  const std::string list = "12-25-1993\r\nXMAS.ANS\r\n";
  board.write("DATES.DEF", list);
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "2\r", kDatesPage));
  ASSERT_TRUE(type_until(*run, "y\r", kListQuestion));
  for (const std::string answer : {"", "3", " 1", "2 ", "01", "NEW", "."}) {
    SCOPED_TRACE("answer '" + answer + "'");
    ASSERT_TRUE(type_until(*run, answer + "\r", kListQuestion)) << run->screen();
    EXPECT_EQ(run->row_text(1), padded(kDatesPage));
    EXPECT_EQ(run->row_text(9), padded(kConfirmation + "y"));
    EXPECT_EQ(run->row_text(13), padded(" Create a Brand new 1> NEW dates file"));
    EXPECT_EQ(run->row_text(16), padded(" Option -> "));
    EXPECT_EQ(run->cursor(), std::make_pair(16, 13));
    EXPECT_EQ(board.read("DATES.DEF"), list);
  }
  ASSERT_TRUE(type_until(*run, "2\r", kDatePrompt)) << run->screen();
  EXPECT_EQ(board.read("DATES.DEF"), list);
}

TEST_F(FileCreation, EditorPage) {
  auto run = start();
  ASSERT_TRUE(open_editor(*run, "1")) << run->screen();
  EXPECT_EQ(run->text(1, 1, 80), padded(kEditorTitle));
  for (int col = 1; col <= 78; ++col) {
    EXPECT_EQ(run->fg(1, col), 14) << col;
    EXPECT_EQ(run->bg(1, col), 1) << col;
  }
  EXPECT_EQ(run->bg(1, 79), 0);
  EXPECT_EQ(run->bg(1, 80), 0);
  EXPECT_EQ(run->row_text(2), padded(""));
  EXPECT_EQ(run->row_text(3), padded(" EXAMPLE: When it asks for 'DATE:' type something like: 01-21-1993"));
  EXPECT_EQ(run->row_text(4), padded(" EXAMPLE: When it asks for 'FILE:' type something like: BIRTH.ANS"));
  EXPECT_EQ(run->row_text(5), padded(" EXAMPLE: When it asks for 'DATE:' and you want to Quit type: . "));
  for (int row : {3, 4, 5, 7}) {
    EXPECT_EQ(run->fg(row, 2), 14) << row;
    EXPECT_EQ(run->bg(row, 2), 0) << row;
  }
  EXPECT_EQ(run->row_text(6), padded(""));
  EXPECT_EQ(run->row_text(7), padded(kDatePrompt));
  EXPECT_EQ(run->cursor(), std::make_pair(7, 10));
  ASSERT_TRUE(type_entry(*run, "01-21-1993", "BIRTH.ANS"));
  EXPECT_EQ(run->row_text(7), padded(kDatePrompt + "01-21-1993"));
  EXPECT_EQ(run->row_text(8), padded(kFilePrompt + "BIRTH.ANS"));
  EXPECT_EQ(run->row_text(9), padded(""));
  EXPECT_EQ(run->row_text(10), padded(kDatePrompt));
  EXPECT_EQ(run->cursor(), std::make_pair(10, 10));
}

TEST_F(FileCreation, EditorScrollsAtTheBottomRow) {
  auto run = start();
  ASSERT_TRUE(open_editor(*run, "1"));
  std::string expected;
  for (int i = 1; i <= 8; ++i) {
    const std::string date = "01-0" + std::to_string(i) + "-1994";
    ASSERT_TRUE(type_entry(*run, date, "DAY" + std::to_string(i) + ".ANS")) << run->screen();
    expected += date + "\r\nDAY" + std::to_string(i) + ".ANS\r\n";
  }
  // Eight entries take rows 7 to 30: the screen scrolled up by six rows.
  EXPECT_EQ(run->row_text(25), padded(kDatePrompt));
  EXPECT_EQ(run->row_text(23), padded(kFilePrompt + "DAY8.ANS"));
  EXPECT_EQ(run->row_text(22), padded(kDatePrompt + "01-08-1994"));
  EXPECT_EQ(run->row_text(1), padded(kDatePrompt + "01-01-1994"));
  EXPECT_EQ(run->cursor(), std::make_pair(25, 10));
  ASSERT_TRUE(type_until(*run, ".\r", kSaved)) << run->screen();
  EXPECT_EQ(run->row_text(25), padded(kSaved));
  EXPECT_EQ(board.read("DATES.DEF"), expected);
}

TEST_F(FileCreation, FullStopFirstEndsTheEditor) {
  const std::string list = "12-25-1993\r\nXMAS.ANS";  // no line end after the last entry
  struct Case {
    std::string mode;
    std::string after;
  };
  for (const Case& c : {Case{"1", ""}, Case{"2", list}}) {
    SCOPED_TRACE("list mode " + c.mode);
    board.write("DATES.DEF", list);
    auto run = start();
    ASSERT_TRUE(open_editor(*run, c.mode)) << run->screen();
    ASSERT_TRUE(type_until(*run, ".\r", kSaved)) << run->screen();
    EXPECT_EQ(board.read("DATES.DEF"), c.after);
    EXPECT_EQ(run->row_text(7), padded(kDatePrompt + "."));
    EXPECT_EQ(run->row_text(8), padded(kSaved));
    EXPECT_EQ(run->fg(8, 1), 14);
    EXPECT_EQ(run->cursor(), std::make_pair(8, static_cast<int>(kSaved.size()) + 1));
    // The message names the main menu, and that is where Enter goes; what
    // was typed at the wait shows at the next submenu.
    ASSERT_TRUE(type_until(*run, "ok\r", kMainMenuLine)) << run->screen();
    ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
    EXPECT_EQ(run->text(16, 48, 3), "ok ");
  }
}

TEST_F(FileCreation, EntriesAreWrittenAsTypedEachAtOnce) {
  board.write("DATES.DEF", "01-01-1990\r\nOLD.ANS\r\n");  // a new list empties it
  auto run = start();
  ASSERT_TRUE(open_editor(*run, "1"));
  EXPECT_EQ(board.read("DATES.DEF"), "");
  struct Entry {
    std::string date, file;
  };
  const Entry entries[] = {
      {" .", "."},   // neither ends the editor
      {". ", "."},
      {"", ""},      // empty lines
      {"12-25-1993,XMAS.ANS", "\"Quoted, name\" tail"},
      {"  01-21-1993 ", " BIRTH.ANS "},
  };
  std::string expected;
  for (const Entry& e : entries) {
    SCOPED_TRACE("date '" + e.date + "' file '" + e.file + "'");
    ASSERT_TRUE(type_until(*run, e.date + "\r", kFilePrompt)) << run->screen();
    expected += e.date + "\r\n";
    EXPECT_EQ(board.read("DATES.DEF"), expected) << "the date is written before the file is asked for";
    ASSERT_TRUE(type_until(*run, e.file + "\r", kDatePrompt)) << run->screen();
    expected += e.file + "\r\n";
    EXPECT_EQ(board.read("DATES.DEF"), expected);
  }
  ASSERT_TRUE(type_until(*run, ".\r", kSaved));
  EXPECT_EQ(board.read("DATES.DEF"), expected);
}

// Continuing opens the old list whatever the case of its name and adds the
// entries after it. (How an old last line or end-of-file marks are
// continued is the file layer's, in files_test.)
TEST_F(FileCreation, ContinuingAddsAfterTheOldList) {
  board.write("dates.def", "01-01-1990,OLD.ANS\n");
  auto run = start();
  ASSERT_TRUE(open_editor(*run, "2")) << run->screen();
  ASSERT_TRUE(type_entry(*run, "12-25-1993", "XMAS.ANS")) << run->screen();
  ASSERT_TRUE(type_until(*run, ".\r", kSaved));
  EXPECT_EQ(board.read("dates.def"), "01-01-1990,OLD.ANS\n12-25-1993\r\nXMAS.ANS\r\n");
  EXPECT_FALSE(board.exists("DATES.DEF")) << "a new list beside the old one";
}

TEST_F(FileCreation, ListWrittenHereShowsItsScreenOnThatDate) {
  board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
  board.write("XMAS.ANS", "\x1b[5;1H\x1b[1;31mMERRY \xdb\x1b[0m");
  board.write("OTHER.ANS", "\x1b[5;1HWRONG DAY");
  {
    auto run = start();
    ASSERT_TRUE(open_editor(*run, "1"));
    ASSERT_TRUE(type_entry(*run, "12-24-1993", "OTHER.ANS"));
    ASSERT_TRUE(type_entry(*run, "12-25-1993", "XMAS.ANS"));
    ASSERT_TRUE(type_until(*run, ".\r", kSaved));
    ASSERT_TRUE(type_until(*run, "\r", kMainMenuLine));
  }
  RunOptions options = in(board);
  options.faketime = "1993-12-25 12:00:00";
  TerminalRun lumen3(LUMEN3_PATH, {"/D"}, options);
  ASSERT_TRUE(lumen3.wait_for_text(5, 1, "MERRY █")) << lumen3.screen();
  EXPECT_EQ(lumen3.fg(5, 1), 12);
  lumen3.wait_for_input([&] { return lumen3.text(5, 1, 7) == "MERRY █"; });
  lumen3.send("\r");
  ASSERT_TRUE(lumen3.wait_for_text(1, 1, " [ Lumen 3.01 /D Option - Special Date Function ]")) << lumen3.screen();
  EXPECT_EQ(lumen3.wait_exit(), 0);
  EXPECT_EQ(lumen3.output().find("WRONG DAY"), std::string::npos);
}

// Ways to make the creation of a file fail at its open; each is tried twice:
// the first failure returns to the main menu, the second ends the program.
// A FIFO is never waited on, and a link to a device is never replaced.
TEST_F(FileCreation, FailingOpenReturnsToTheMainMenuOnceThenEnds) {
  enum class Kind { read_only, directory, fifo, link_to_dev_null };
  struct Case {
    std::string label;
    std::string file;       // what lies in the board
    Kind kind;              // what it is
    std::string keys;       // from the file creation submenu to the failing open
    std::string last_step;  // what is printed just before the open
    std::string error;      // the error line
  };
  const Case cases[] = {
      {"read-only LAST.RAN", "LAST.RAN", Kind::read_only, "1\rY\r", " Creating LAST.RAN.....",
       "LUMSETUP: last.ran: access denied\n"},
      {"read-only DATES.DEF, new list", "DATES.DEF", Kind::read_only, "2\rY\r1\r", kEditorTitle,
       "LUMSETUP: DATES.DEF: access denied\n"},
      {"read-only DATES.DEF, continued", "DATES.DEF", Kind::read_only, "2\rY\r2\r", kEditorTitle,
       "LUMSETUP: DATES.DEF: access denied\n"},
      {"directory DATES.DEF", "DATES.DEF", Kind::directory, "2\rY\r1\r", kEditorTitle,
       "LUMSETUP: DATES.DEF: access denied\n"},
      {"directory LAST.RAN", "LAST.RAN", Kind::directory, "1\rY\r", " Creating LAST.RAN.....",
       "LUMSETUP: last.ran: access denied\n"},
      {"FIFO DATES.DEF, new list", "DATES.DEF", Kind::fifo, "2\rY\r1\r", kEditorTitle,
       "LUMSETUP: DATES.DEF: not a regular file\n"},
      {"FIFO DATES.DEF, continued", "DATES.DEF", Kind::fifo, "2\rY\r2\r", kEditorTitle,
       "LUMSETUP: DATES.DEF: not a regular file\n"},
      {"DATES.DEF a link to /dev/null", "DATES.DEF", Kind::link_to_dev_null, "2\rY\r2\r", kEditorTitle,
       "LUMSETUP: DATES.DEF: not a regular file\n"},
      {"LAST.RAN a link to /dev/null", "LAST.RAN", Kind::link_to_dev_null, "1\rY\r", " Creating LAST.RAN.....",
       "LUMSETUP: last.ran: not a regular file\n"},
  };
  const std::string held = "9\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board case_board;
    case_board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
    const std::string path = case_board.path() + "/" + c.file;
    switch (c.kind) {
      case Kind::read_only:
        case_board.write(c.file, held);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        break;
      case Kind::directory: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
      case Kind::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
      case Kind::link_to_dev_null: ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); break;
    }
    const auto unchanged = [&] {
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      switch (c.kind) {
        case Kind::read_only: EXPECT_EQ(case_board.read(c.file), held); break;
        case Kind::directory: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
        case Kind::fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
        case Kind::link_to_dev_null: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
      }
      EXPECT_EQ(case_board.names().size(), 2u) << "no temporary file left";
    };
    auto run = start_at_main_menu(case_board);
    ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
    ASSERT_TRUE(type_until(*run, c.keys, kMainMenuLine)) << run->screen();
    EXPECT_EQ(times_printed(*run, c.last_step), 1u) << "the failure came at the open";
    EXPECT_EQ(run->text(7, 20, 40), kMainMenuLine);
    EXPECT_EQ(run->error_output(), "");
    unchanged();

    ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
    run->send(c.keys);
    EXPECT_EQ(run->wait_exit(), 1) << run->screen();
    EXPECT_EQ(run->error_output(), c.error);
    unchanged();
  }
}

// The list is written with files limited to 512 bytes, SIGXFSZ ignored so
// that a write past the limit fails instead of killing.
TEST_F(FileCreation, FailingWriteKeepsWhatWasWrittenAndReleasesTheList) {
  const std::string old_list = std::string(498, '#') + "\r\n";  // 500 bytes
  board.write("DATES.DEF", old_list);
  board.write("LAST.RAN", "4\r\n");
  RunOptions limited = in(board);
  limited.file_size_blocks = 1;
  auto run = start_at_main_menu(board, limited);
  ASSERT_TRUE(open_editor(*run, "2")) << run->screen();
  // The date brings the list to exactly 512 bytes; its file line cannot follow.
  ASSERT_TRUE(type_until(*run, "12-25-1993\r", kFilePrompt)) << run->screen();
  ASSERT_TRUE(type_until(*run, "XMAS.ANS\r", kMainMenuLine)) << run->screen();
  EXPECT_EQ(board.read("DATES.DEF"), old_list + "12-25-1993\r\n");
  EXPECT_EQ(run->error_output(), "");

  // The list left open by the failure does not stand in the way of LAST.RAN.
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  ASSERT_TRUE(type_until(*run, "1\rY\r", kDone)) << run->screen();
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  ASSERT_TRUE(type_until(*run, "\r", kSubmenuTitle));

  // A second failure ends the program.
  ASSERT_TRUE(type_until(*run, "2\rY\r2\r", kDatePrompt)) << run->screen();
  run->send("01-01-1994\r");
  EXPECT_EQ(run->wait_exit(), 1) << run->screen();
  EXPECT_EQ(run->error_output(), "LUMSETUP: DATES.DEF: disk full\n");
  EXPECT_EQ(board.read("DATES.DEF"), old_list + "12-25-1993\r\n");
}

TEST_F(FileCreation, FailureAfterAFailedSettingsReadEndsTheProgram) {
  board.write("LUMEN-A.CFG", "Y\r\nY\r\n");  // short: reading it uses the recovery point
  board.write("LAST.RAN", "9\r\n");
  ASSERT_EQ(::chmod((board.path() + "/LAST.RAN").c_str(), 0444), 0);
  auto run = start();
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle));
  run->send("1\rY\r");
  EXPECT_EQ(run->wait_exit(), 1) << run->screen();
  EXPECT_EQ(run->error_output(), "LUMSETUP: last.ran: access denied\n");
  EXPECT_EQ(board.read("LAST.RAN"), "9\r\n");
}

}  // namespace
}  // namespace lumen::test
