// Easel, LUMEN-3 /A: logo, picture list, command bar, view prompt and help,
// run on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kTitleBar = "           Easel Version 1 For Searchlight Bulletin Board Systems.";
const std::string kBar = " View   Help   Quit ";  // columns 1-20

// A picture that names itself on row 6, in red.
std::string picture(const std::string& name) { return "\x1b[6;5H\x1b[31mPICTURE " + name + "\x1b[0m"; }

class Easel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The viewer runs in pics/, so a name that escapes it has something to find.
    ASSERT_EQ(mkdir(dir().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir() + "/sub").c_str(), 0755), 0);
    board.write("SECRET", picture("SECRET"));
    write("sub/FIRE", picture("SUB"));
    write("FILE.DEF", "FIRE\r\nLAWN\r\nEND\r\n");
    for (const char* name : {"FIRE", "FIRE.ANS", "LAWN", "con", "Nul.txt", "LPT1.ANS", "CONSOLE", "COM10"}) {
      write(name, picture(name));
    }
  }
  std::string dir() const { return board.path() + "/pics"; }
  void write(const std::string& name, const std::string& bytes) { board.write("pics/" + name, bytes); }

  std::unique_ptr<TerminalRun> start() {
    RunOptions options;
    options.dir = dir();
    return start_lumen3(board, {"/A"}, options);
  }
  // Starts the viewer and passes the logo; returns at the command bar.
  std::unique_ptr<TerminalRun> at_bar() {
    auto run = start();
    EXPECT_TRUE(run->wait_for_text(13, 1, "                 Easel Version 1")) << run->screen();
    run->send("\r");
    expect_bar(*run);
    return run;
  }
  // Sends one answer and waits until the program has printed what it
  // answers (the echo at least) and waits for its next key.
  void answer(TerminalRun& run, const std::string& text) {
    const std::size_t before = run.output().size();
    run.send(text + "\r");
    run.wait_for_input([&] { return run.output().size() > before; });
  }
  // The command bar at row 20 with the caller about to type at column 21:
  // drawing the bar ends with the cursor there.
  void expect_bar(TerminalRun& run) {
    ASSERT_TRUE(run.wait_until([&] { return run.text(20, 1, 20) == kBar && run.cursor() == std::make_pair(20, 21); }))
        << run.screen();
    expect_bar_drawn(run);
  }
  void expect_bar_drawn(TerminalRun& run) {
    EXPECT_EQ(run.text(20, 1, 20), kBar) << run.screen();
    struct Cells {
      int from, to, fg, bg;
    };
    for (const Cells& cells : {Cells{1, 2, 13, 1}, Cells{3, 6, 14, 1}, Cells{7, 7, 14, 0}, Cells{8, 9, 13, 1},
                               Cells{10, 13, 14, 1}, Cells{14, 14, 14, 0}, Cells{15, 16, 13, 1},
                               Cells{17, 20, 14, 1}}) {
      for (int col = cells.from; col <= cells.to; ++col) {
        EXPECT_EQ(run.fg(20, col), cells.fg) << "column " << col;
        EXPECT_EQ(run.bg(20, col), cells.bg) << "column " << col;
      }
    }
    EXPECT_EQ(run.cursor(), std::make_pair(20, 21));
  }
  // The list screen: both bars, an empty row, then `items` in 14 on 0.
  void expect_list(TerminalRun& run, const std::vector<std::string>& items) {
    ASSERT_TRUE(run.wait_for_text(1, 1, kTitleBar)) << run.screen();
    EXPECT_EQ(run.row_text(1), padded(kTitleBar));
    EXPECT_NE(run.row_text(2).find("Vireo Software"), std::string::npos) << run.row_text(2);
    for (int row : {1, 2}) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(run.fg(row, col), 14) << row << "," << col;
        ASSERT_EQ(run.bg(row, col), 1) << row << "," << col;
      }
    }
    EXPECT_EQ(run.row_text(3), padded(""));
    int row = 4;
    for (const std::string& item : items) {
      EXPECT_EQ(run.row_text(row), padded(item)) << "row " << row;
      EXPECT_EQ(run.fg(row, 1), 14);
      EXPECT_EQ(run.bg(row, 1), 0);
      ++row;
    }
    EXPECT_EQ(run.row_text(row), padded("")) << "nothing after the end marker";
  }
  // Opens the view prompt and checks its field; the caller then types at column 18.
  void open_view_prompt(TerminalRun& run) {
    run.send("v\r");
    ASSERT_TRUE(run.wait_until(
        [&] { return run.text(20, 1, 16) == "View Which File " && run.cursor() == std::make_pair(20, 18); }))
        << run.screen();
    for (int col = 1; col <= 28; ++col) {
      EXPECT_EQ(run.fg(20, col), 14) << "column " << col;
      EXPECT_EQ(run.bg(20, col), col >= 17 ? 1 : 0) << "column " << col;
    }
    EXPECT_EQ(run.text(20, 17, 12), std::string(12, ' '));
    EXPECT_EQ(run.cursor(), std::make_pair(20, 18));
  }
  Board board;
};

TEST_F(Easel, LogoHasASlantedFrameAroundTheNameAndTheCredits) {
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(13, 1, "                 Easel Version 1")) << run->screen();
  run->wait_for_cursor(16, 1);  // after the last credit line, where the wait for Enter begins
  struct Line {
    int row, left, right, fg;
  };
  const Line lines[] = {{1, 5, 73, 11}, {2, 4, 74, 12}, {3, 3, 75, 13}, {4, 4, 74, 14},
                        {6, 5, 73, 14}, {7, 6, 72, 15}, {8, 5, 73, 8},  {9, 2, 76, 9}};
  for (const Line& line : lines) {
    SCOPED_TRACE("row " + std::to_string(line.row));
    int letter_cells = 0;
    for (int col = 1; col <= 80; ++col) {
      const std::string cell = run->text(line.row, col, 1);
      if (col == line.left || col == line.right) {
        EXPECT_EQ(cell, "│") << "column " << col;
      } else if (col >= 28 && col <= 53) {
        EXPECT_TRUE(cell == " " || cell == "█" || cell == "▀" || cell == "▄") << "column " << col << ": " << cell;
        if (cell != " ") ++letter_cells;
      } else {
        EXPECT_EQ(cell, " ") << "column " << col;
      }
      if (cell != " ") {
        EXPECT_EQ(run->fg(line.row, col), line.fg) << "column " << col;
      }
      EXPECT_EQ(run->bg(line.row, col), 0) << "column " << col;
    }
    EXPECT_GT(letter_cells, 0);
  }
  for (int row : {5, 10, 11, 12, 16}) EXPECT_EQ(run->row_text(row), padded("")) << "row " << row;
  EXPECT_NE(run->row_text(13).find("Vireo Software"), std::string::npos);
  EXPECT_NE((run->row_text(14) + run->row_text(15)).find("Vireo BBS"), std::string::npos);
  for (int row : {13, 14, 15}) {
    const int first = static_cast<int>(run->row_text(row).find_first_not_of(' ')) + 1;
    EXPECT_EQ(run->fg(row, first), 14) << "row " << row;
  }
  EXPECT_EQ(run->cursor(), std::make_pair(16, 1));
  EXPECT_TRUE(run->running()) << "waits for Enter";
  run->send("\r");
  expect_list(*run, {"FIRE", "LAWN"});
  expect_bar(*run);
}

TEST_F(Easel, ListShowsEveryItemUpToEndOrLowerCaseEnd) {
  struct Case {
    std::string file_def;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"FIRE\r\nEnd\r\nLAWN\r\nEND\r\nhidden\r\n", {"FIRE", "End", "LAWN"}},
      {"OCEAN, SUNSET\r\n  BIG FIRE  \r\nend\r\nEND\r\n", {"OCEAN", "SUNSET", "BIG FIRE"}},
      {"A,B,C\nEND", {"A", "B", "C"}},
      {"END\r\nFIRE\r\n", {}},
      {"FIRE\r\n\r\nLAWN\r\nEND \r\n", {"FIRE", "", "LAWN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("FILE.DEF '" + c.file_def + "'");
    write("FILE.DEF", c.file_def);
    auto run = at_bar();
    expect_list(*run, c.items);
  }
}

TEST_F(Easel, AnswersAtTheCommandBar) {
  // Only the exact letters lead anywhere; every other answer redraws the bar
  // in place with the list left standing.
  for (const std::string typed : {"view", " v", "v ", "", "x", "Q ", "hh", "vv"}) {
    SCOPED_TRACE("typed '" + typed + "'");
    auto run = at_bar();
    const std::size_t before = run->output().size();
    answer(*run, typed);
    expect_bar(*run);
    EXPECT_EQ(run->text(20, 21, 10), std::string(10, ' ')) << "the old answer is gone";
    EXPECT_EQ(run->output().find("\x1b[2J", before), std::string::npos) << "the screen is not cleared";
    expect_list(*run, {"FIRE", "LAWN"});
  }
  for (const std::string typed : {"v", "V"}) {
    SCOPED_TRACE(typed);
    auto run = at_bar();
    open_view_prompt(*run);
  }
  for (const std::string typed : {"h", "H"}) {
    SCOPED_TRACE(typed);
    auto run = at_bar();
    answer(*run, typed);
    EXPECT_EQ(run->row_text(2), padded(" Easel Help Screen"));
  }
  for (const std::string typed : {"q", "Q"}) {
    SCOPED_TRACE(typed);
    auto run = at_bar();
    const std::size_t before = run->output().size();
    run->send(typed + "\r");
    EXPECT_EQ(run->wait_exit(), 0);
    // The echo and the line end (the terminal's own output processing may add
    // a CR), and after them only the terminal's own colours given back.
    const std::string after = run->output().substr(before);
    EXPECT_EQ(after.substr(0, 1), typed);
    const std::size_t end = after.find_first_not_of("\r\n", 1);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(after.substr(end), "\x1b[0m") << "quitting prints nothing further: " << after;
    EXPECT_EQ(run->error_output(), "");
  }
}

TEST_F(Easel, ViewShowsTheFileNamedExactlyAsTypedThenTheListAgain) {
  struct Case {
    std::string typed, shown;
  };
  const Case cases[] = {
      {"FIRE", "PICTURE FIRE"},         {"FIRE.ANS", "PICTURE FIRE.ANS"}, {"fire", "PICTURE FIRE"},
      {"SUNSET", "File not found - SUNSET"}, {"CONSOLE", "PICTURE CONSOLE"}, {"COM10", "PICTURE COM10"},
  };
  write("SUNSET.ANS", picture("SUNSET.ANS"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto run = at_bar();
    open_view_prompt(*run);
    run->send(c.typed);
    ASSERT_TRUE(run->wait_for_text(20, 18, c.typed));
    EXPECT_EQ(run->fg(20, 18), 14);
    EXPECT_EQ(run->bg(20, 18), 1);
    run->send("\r");
    const bool complaint = c.shown.starts_with("File not found");
    ASSERT_TRUE(complaint ? run->wait_for_text(1, 1, c.shown) : run->wait_for_text(6, 5, c.shown)) << run->screen();
    EXPECT_EQ(run->text(1, 1, 5), complaint ? "File " : "     ") << "cleared first";
    run->wait_for_input([&] { return run->screen().find(c.shown) != std::string::npos; });
    EXPECT_TRUE(run->running()) << "waits for Enter after the picture";
    run->send("\r");
    expect_list(*run, {"FIRE", "LAWN"});
    expect_bar(*run);
  }
}

// Every name the viewer refuses (picture_names_test has the table of
// them), tried in turn in one run: each goes back to the bar, showing nothing.
TEST_F(Easel, EmptyAndRefusedNamesGoBackToTheBarShowingNothing) {
  const std::string typed_names[] = {
      "",          "../SECRET", "..\\SECRET", "sub/FIRE",   "sub\\FIRE", "C:FIRE",   "C:\\FIRE",
      "/etc/hostname", "..",    ".",          " .. ",       "FIRE>OUT",  "FIRE<LAWN", "FIRE|LAWN",
      "CON",       "con",       "Nul.txt",    "LPT1.ANS",   "aux",       "PRN",       "COM1",
      "com9.x",    "lpt9",      " con",       "con ",       "NUL.tar.gz", "CON .ANS", "lPt5",
      // No DOS name begins with a dot: on the board only hidden files do.
      ".LAST.RAN.aB3dE9", ".last.ran.lock", " .HIDDEN",
  };
  write(".LAST.RAN.aB3dE9", picture("LEFT BY A KILLED REWRITE"));
  write(".last.ran.lock", picture("LOCK"));
  write(".HIDDEN", picture("HIDDEN"));
  auto run = at_bar();
  // What came since the last name's bar: anything it printed late shows there.
  const auto expect_nothing_shown = [&](const std::string& after) {
    EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << "the screen is not cleared";
    EXPECT_EQ(after.find("PICTURE"), std::string::npos);
    EXPECT_EQ(after.find("File not found"), std::string::npos);
    EXPECT_EQ(after.find("Access denied"), std::string::npos);
  };
  std::size_t before = run->output().size();
  for (const std::string& typed : typed_names) {
    SCOPED_TRACE("typed '" + typed + "'");
    ASSERT_NO_FATAL_FAILURE(open_view_prompt(*run));
    run->send(typed + "\r");
    ASSERT_NO_FATAL_FAILURE(expect_bar(*run));
    EXPECT_EQ(run->text(20, 21, 20), std::string(20, ' ')) << "the prompt's field and name are gone";
    for (int col = 21; col <= 28; ++col) EXPECT_EQ(run->bg(20, col), 0) << "column " << col;
    expect_nothing_shown(run->output().substr(before));
    before = run->output().size();
    expect_list(*run, {"FIRE", "LAWN"});
    EXPECT_FALSE(board.exists("pics/OUT"));
    ASSERT_TRUE(run->running()) << run->screen();
  }
  run->settle();
  expect_nothing_shown(run->output().substr(before));
  answer(*run, "q");
  EXPECT_EQ(run->wait_exit(), 0);
}

// A name that leads to no regular file (a FIFO, which would wait for a
// writer, or a device, which never ends) gets TYPE's complaint at once, as a
// directory does, and the viewer goes on.
TEST_F(Easel, FifoDeviceOrDirectoryShowsAccessDenied) {
  ASSERT_EQ(mkfifo((dir() + "/PIPE").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir() + "/ZERO").c_str()), 0);
  ASSERT_EQ(symlink("/dev/tty", (dir() + "/TTY").c_str()), 0);
  for (const std::string typed : {"PIPE", "pipe", "ZERO", "TTY", "sub"}) {
    SCOPED_TRACE(typed);
    auto run = at_bar();
    open_view_prompt(*run);
    answer(*run, typed);
    ASSERT_TRUE(run->wait_for_text(1, 1, "Access denied")) << run->screen();
    EXPECT_EQ(run->row_text(1), padded("Access denied"));
    EXPECT_EQ(run->row_text(2), padded(""));
    EXPECT_EQ(run->cursor(), std::make_pair(2, 1));
    EXPECT_TRUE(run->running()) << "waits for Enter after the complaint";
    run->send("\r");
    expect_list(*run, {"FIRE", "LAWN"});
    expect_bar(*run);
    answer(*run, "q");
    EXPECT_EQ(run->wait_exit(), 0);
  }
}

TEST_F(Easel, HelpScreenThenTheListAgain) {
  auto run = at_bar();
  answer(*run, "h");
  const std::vector<std::string> rows = {
      "",
      " Easel Help Screen",
      "",
      "   Command:  View",
      "",
      "             This option will allow you to View a Ansi file on the",
      "   List of Ansi Files available.  To view a ansi file do NOT type",
      "   the Extention i.e: FIRE.ANS type FIRE.",
      "",
      "   Command:  Help",
      "",
      "             This option will allow you to See this information",
      "   to learn about the commands.",
      "",
      "   Command:  Quit",
      "",
      "             This option will allow you to Quit this program and",
      "   go back to the Main BBS program.",
      "",
      "                 Press Enter to Return to Easel!",
  };
  for (int row = 1; row <= 25; ++row) {
    const std::string expected = row <= 20 ? rows[static_cast<std::size_t>(row - 1)] : "";
    EXPECT_EQ(run->row_text(row), padded(expected)) << "row " << row;
    for (int col = 1; col <= static_cast<int>(expected.size()); ++col) {
      const bool command = (row == 4 || row == 10 || row == 15) && col >= 12;
      EXPECT_EQ(run->fg(row, col), command ? 11 : 14) << row << "," << col;
      EXPECT_EQ(run->bg(row, col), 0) << row << "," << col;
    }
  }
  EXPECT_EQ(run->cursor(), std::make_pair(20, 49));
  write("FILE.DEF", "LAWN\r\nNEW ONE\r\nEND\r\n");  // read afresh when the list comes back
  run->send("\r");
  expect_list(*run, {"LAWN", "NEW ONE"});
  expect_bar(*run);
}

TEST_F(Easel, ListIsReadAfreshAfterEveryPicture) {
  auto run = at_bar();
  open_view_prompt(*run);
  run->send("LAWN\r");
  ASSERT_TRUE(run->wait_for_text(6, 5, "PICTURE LAWN")) << run->screen();
  write("FILE.DEF", "SUNSET\r\nFIRE\r\nLAWN\r\nEND\r\n");
  run->send("\r");
  expect_list(*run, {"SUNSET", "FIRE", "LAWN"});
  expect_bar(*run);
  open_view_prompt(*run);
  run->send("FIRE\r");
  ASSERT_TRUE(run->wait_for_text(6, 5, "PICTURE FIRE")) << run->screen();
  ASSERT_EQ(std::remove((dir() + "/FILE.DEF").c_str()), 0);
  run->send("\r");
  EXPECT_EQ(run->wait_exit(), 1);
  EXPECT_EQ(run->error_output(), "LUMEN-3: FILE.DEF: file not found\n");
  EXPECT_EQ(run->row_text(1), padded(kTitleBar));
}

TEST_F(Easel, LongListScrollsAndTheBarIsDrawnOverRow20) {
  std::string file_def;
  for (int i = 1; i <= 30; ++i) file_def += "PICTURE NUMBER " + std::to_string(i) + " OF THIRTY\r\n";
  write("FILE.DEF", file_def + "END\r\n");
  auto run = at_bar();
  EXPECT_EQ(run->row_text(24), padded("PICTURE NUMBER 30 OF THIRTY"));
  EXPECT_EQ(run->row_text(20), kBar + padded(" THIRTY").substr(0, 60)) << "the rest of item 26";
  EXPECT_EQ(run->row_text(25), padded(""));
}

TEST_F(Easel, BrokenOrMissingFileDefEndsTheProgramWithTheErrorLine) {
  struct Case {
    std::string file_def;  // empty: no FILE.DEF at all
    std::vector<std::string> items;
    std::string error;
  };
  const Case cases[] = {
      {"FIRE\r\nLAWN\r\n", {"FIRE", "LAWN"}, "LUMEN-3: FILE.DEF: input past end of file\n"},
      {"FIRE,Endless\r\nEnd", {"FIRE", "Endless", "End"}, "LUMEN-3: FILE.DEF: input past end of file\n"},
      {"", {}, "LUMEN-3: FILE.DEF: file not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("FILE.DEF '" + c.file_def + "'");
    std::remove((dir() + "/FILE.DEF").c_str());
    if (!c.file_def.empty()) write("FILE.DEF", c.file_def);
    auto run = start();
    ASSERT_TRUE(run->wait_for_text(13, 1, "                 Easel Version 1")) << run->screen();
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 1);
    EXPECT_EQ(run->error_output(), c.error);
    expect_list(*run, c.items);
    EXPECT_EQ(run->row_text(20), padded("")) << "the command bar never comes";
  }
}

}  // namespace
}  // namespace lumen::test
