// Files that cannot be written: a full disk (files limited to 0 bytes, with
// SIGXFSZ ignored) or a directory standing where the file should be. Each
// program takes its failure path, never reports success, and leaves the old
// file as it was, with no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

// LUMEN-3 at a logon on Christmas 1993, with LAST.RAN unwritable. After a
// shown date screen the first failure runs the rotation again; after the
// end of the date list, or without date screens, it ends the program.
TEST(WriteFailure, LogonKeepsThePositionAndEndsWithTheErrorLine) {
  struct Case {
    std::string label;
    std::string special_dates;
    std::string dates;
    bool no_room;  // else a directory named LAST.RAN
    std::size_t rotation_screens;
    std::string error;
  };
  const std::string christmas = "12-25-1993\r\nXMAS.ANS\r\n";
  const std::string other_day = "12-24-1993\r\nEVE.ANS\r\n";
  const Case cases[] = {
      {"full disk after a date screen", "Y", christmas, true, 2, "LUMEN-3: LAST.RAN: disk full\n"},
      {"full disk after the end of the dates", "Y", other_day, true, 1, "LUMEN-3: LAST.RAN: disk full\n"},
      {"directory, no date screens", "N", "", false, 0, "LUMEN-3: LAST.RAN: access denied\n"},
      {"directory after a date screen", "Y", christmas, false, 0, "LUMEN-3: LAST.RAN: access denied\n"},
      {"directory after the end of the dates", "Y", other_day, false, 0,
       "LUMEN-3: LAST.RAN: access denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", c.special_dates, "", "5", "Test Board"));
    board.write("DATES.DEF", c.dates);
    board.write("XMAS.ANS", "\x1b[3;10HDATE SCREEN XMAS");
    board.write("W2.ANS", "\x1b[5;1HSCREEN 2");
    if (c.no_room) {
      board.write("LAST.RAN", "2\r\n");
    } else {
      ASSERT_EQ(::mkdir((board.path() + "/LAST.RAN").c_str(), 0755), 0);
    }
    const std::vector<std::string> before = board.names();
    RunOptions options = c.no_room ? no_room_in(board) : in(board);
    options.faketime = "1993-12-25 12:00:00";
    auto run = start_lumen3(board, {}, options);
    if (c.dates == christmas) {
      ASSERT_TRUE(run->wait_for_input([&] { return run->text(3, 10, 16) == "DATE SCREEN XMAS"; }))
          << run->screen() << run->error_output();
      run->send("\r");
    }
    EXPECT_EQ(run->wait_exit(), 1) << run->screen();
    EXPECT_EQ(run->error_output(), c.error);
    EXPECT_EQ(times_printed(*run, "SCREEN 2"), c.rotation_screens);
    EXPECT_EQ(run->output().find("Vireo"), std::string::npos) << "no closing banner";
    if (c.no_room) {
      EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    } else {
      EXPECT_TRUE(board.is_directory("LAST.RAN"));
    }
    std::vector<std::string> after = before;
    if (c.no_room) after.insert(after.begin(), ".LAST.RAN.lock");  // the turns' lock file, empty
    EXPECT_EQ(board.names(), after);
  }
}

const std::string kSubmenuTitle = "                Lumen Version 3.01 File Configuration Program";
const std::string kDone = " Done Creating LAST.RAN, Press Enter to return to the menu.";
const std::string kSaved = "Dates.def is Saved press enter to return to the main menu....";

// LUMSETUP's file creation with the file unwritable: the first failure
// returns to the main menu without a word, the second ends the program.
TEST(WriteFailure, FileCreationNeverReportsAFailedWriteAsDone) {
  struct Case {
    std::string label;
    std::string file;
    std::string old_bytes;  // "" for no file; ignored for a directory
    bool no_room;           // else a directory in the file's place
    std::string keys;       // from the file creation submenu to the failure
    std::string after;      // the file's bytes after the failures; "-" for no file
    std::string error;
  };
  const std::string old_list = "01-01-1980\r\nOLD.ANS\r\n";
  const Case cases[] = {
      {"LAST.RAN on a full disk", "LAST.RAN", "9\r\n", true, "1\rY\r", "9\r\n",
       "LUMSETUP: last.ran: disk full\n"},
      {"new LAST.RAN on a full disk", "LAST.RAN", "", true, "1\rY\r", "-", "LUMSETUP: last.ran: disk full\n"},
      // A new list empties the old one as it starts, before the first entry.
      {"new list on a full disk", "DATES.DEF", old_list, true, "2\rY\r1\r02-02-1994\r", "",
       "LUMSETUP: DATES.DEF: disk full\n"},
      {"continued list on a full disk", "DATES.DEF", old_list, true, "2\rY\r2\r02-02-1994\r", old_list,
       "LUMSETUP: DATES.DEF: disk full\n"},
      {"directory for a continued list", "DATES.DEF", "", false, "2\rY\r2\r", "<dir>",
       "LUMSETUP: DATES.DEF: access denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("Y", "Y", "", "5", "Test Board"));
    if (!c.no_room) {
      ASSERT_EQ(::mkdir((board.path() + "/" + c.file).c_str(), 0755), 0);
    } else if (!c.old_bytes.empty()) {
      board.write(c.file, c.old_bytes);
    }
    auto run = start_at_main_menu(board, c.no_room ? no_room_in(board) : in(board));
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE(attempt);
      ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle)) << run->screen();
      if (attempt == 1) {
        ASSERT_TRUE(type_until(*run, c.keys, kMainMenuLine)) << run->screen();
        EXPECT_EQ(run->error_output(), "");
      } else {
        run->send(c.keys);
        EXPECT_EQ(run->wait_exit(), 1) << run->screen();
        EXPECT_EQ(run->error_output(), c.error);
      }
      EXPECT_EQ(times_printed(*run, kDone), 0u);
      EXPECT_EQ(times_printed(*run, kSaved), 0u);
      if (c.after == "-") {
        EXPECT_FALSE(board.exists(c.file));
      } else if (c.after == "<dir>") {
        EXPECT_TRUE(board.is_directory(c.file));
      } else {
        EXPECT_EQ(board.read(c.file), c.after);
      }
    }
    std::vector<std::string> expected = {"LUMEN-A.CFG"};
    if (c.after != "-") expected.push_back(c.file);
    if (c.file == "LAST.RAN" && !c.old_bytes.empty()) expected.push_back(".LAST.RAN.lock");  // the turns' lock file
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(board.names(), expected) << "no temporary file is left";
  }
}

}  // namespace
}  // namespace lumen::test
