// Date screens: the look-up in DATES.DEF at logon and on LUMEN-3 /D, run on a
// pseudo-terminal under a faked clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kChristmas = "1993-12-25 12:00:00";
const std::string kBannerTop = " [ Lumen 3.01 /D Option - Special Date Function ]";
const std::string kBannerCredit = " [ Vireo Software - date screens by Lumen ]";

// A date screen that names itself on row 3.
std::string date_screen(const std::string& name) { return "\x1b[3;10HDATE SCREEN " + name; }

class DateScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    settings("N", "Y");
    board.write("W1.ANS", "\x1b[5;1HSCREEN 1");
    board.write("LAST.RAN", "1\r\n");
    for (const char* name : {"XMAS", "EVE", "OTHER"}) board.write(std::string(name) + ".ANS", date_screen(name));
  }
  void settings(std::string ask, std::string special, std::string path = "") {
    board.write("LUMEN-A.CFG", settings_lines(ask, special, path, "5", "Test Board"));
  }
  std::unique_ptr<TerminalRun> start(std::vector<std::string> args, std::string when = kChristmas) {
    RunOptions options = in(board);
    options.faketime = when;
    return start_lumen3(board, std::move(args), options);
  }
  // The two banner lines of /D and a normal end.
  void expect_date_banner(TerminalRun& run) {
    ASSERT_TRUE(run.wait_for_text(1, 1, kBannerTop)) << run.screen() << "stderr: " << run.error_output();
    EXPECT_EQ(run.text(2, 1, static_cast<int>(kBannerCredit.size())), kBannerCredit);
    for (int col = 1; col <= static_cast<int>(kBannerTop.size()); ++col) {
      EXPECT_EQ(run.fg(1, col), col >= 3 && col <= 16 ? 12 : 14) << "row 1, column " << col;
    }
    const int maker_colours[] = {10, 11, 12};
    for (int col = 1; col <= static_cast<int>(kBannerCredit.size()); ++col) {
      const int expected = col >= 4 && col <= 6 ? maker_colours[col - 4] : 14;
      EXPECT_EQ(run.fg(2, col), expected) << "row 2, column " << col;
    }
    EXPECT_EQ(run.bg(1, 2), 0);
    EXPECT_EQ(run.wait_exit(), 0) << run.error_output();
    EXPECT_EQ(run.error_output(), "");
  }
  // The closing banner of the logon flow and a normal end.
  void expect_closing_banner(TerminalRun& run) {
    ASSERT_TRUE(run.wait_for_text(1, 1, " [Vireo Software")) << run.screen();
    EXPECT_EQ(run.wait_exit(), 0) << run.error_output();
  }
  Board board;
};

TEST_F(DateScreens, FirstEntryForTodayIsShownThenTheRotationFollows) {
  // The date screen is cleared in the colours the logon left: 14 on 0 after
  // the question, 14 on 1 when no question was asked.
  for (const std::string ask : {"N", "Y"}) {
    SCOPED_TRACE("ask_first " + ask);
    settings(ask, "Y");
    board.write("LAST.RAN", "1\r\n");
    board.write("DATES.DEF",
                "12-24-1993\r\nEVE.ANS\r\n12-25-1993\r\nXMAS.ANS\r\n12-25-1993\r\nOTHER.ANS\r\n");
    auto run = start({});
    if (ask == "Y") {
      ASSERT_TRUE(run->wait_for_text(2, 1, " Would you like")) << run->screen();
      run->send("\r");
    }
    ASSERT_TRUE(run->wait_for_input([&] { return run->text(3, 10, 16) == "DATE SCREEN XMAS"; })) << run->screen();
    EXPECT_EQ(run->text(1, 1, 21), std::string(21, ' ')) << "the banner was cleared away";
    EXPECT_EQ(run->bg(12, 40), ask == "Y" ? 0 : 1);
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n") << "the rotation waits for Enter at the date screen";
    EXPECT_EQ(run->output().find("SCREEN 1"), std::string::npos);

    run->send("\r");
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1")) << run->screen();
    EXPECT_EQ(run->text(3, 10, 16), std::string(16, ' ')) << "cleared before the rotation screen";
    ASSERT_TRUE(run->wait_for_cursor(1, 1)) << "the wait for Enter begins at the top-left corner\n" << run->screen();
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    run->send("\r");
    expect_closing_banner(*run);
    EXPECT_EQ(run->output().find("OTHER"), std::string::npos);
    EXPECT_EQ(run->output().find("EVE"), std::string::npos);
  }
}

TEST_F(DateScreens, OnlyTodaysDateInItsExactFormMatches) {
  struct Case {
    std::string dates_def;
    std::string when;
    bool matches;
  };
  const Case cases[] = {
      {"12-25-1993\r\nXMAS.ANS\r\n", kChristmas, true},
      {"12-25-1993\r\nXMAS.ANS\r\n", "1994-12-25 12:00:00", false},
      {"12-25-1993\r\nXMAS.ANS\r\n", "1993-12-24 12:00:00", false},
      {"12/25/1993\r\nXMAS.ANS\r\n", kChristmas, false},
      {"12-25-93\r\nXMAS.ANS\r\n", kChristmas, false},
      {"12-5-1993\r\nXMAS.ANS\r\n", "1993-12-05 12:00:00", false},
      {"1-05-1993\r\nXMAS.ANS\r\n", "1993-01-05 12:00:00", false},
      {"12-05-1993\r\nXMAS.ANS\r\n", "1993-12-05 12:00:00", true},
      {"   12-25-1993   \r\n  XMAS.ANS  \r\n", kChristmas, true},
      {"12-25-1993,XMAS.ANS\r\n", kChristmas, true},
      {"\"12-25-1993\"\r\nXMAS.ANS\r\n", kChristmas, true},
      {"12-25-1993\nXMAS.ANS", kChristmas, true},
      {"12-25-1993 \r\nXMAS.ANS\r\n", "1993-12-25 23:59:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DATES.DEF '" + c.dates_def + "' on " + c.when);
    board.write("DATES.DEF", c.dates_def);
    auto run = start({"/D"}, c.when);
    if (c.matches) {
      ASSERT_TRUE(run->wait_for_text(3, 10, "DATE SCREEN XMAS")) << run->screen();
      run->send("\r");
    }
    expect_date_banner(*run);
    EXPECT_EQ(run->output().find("DATE SCREEN") != std::string::npos, c.matches);
  }
}

TEST_F(DateScreens, SlashDShowsTheScreenWaitsClearsAndShowsTheBanner) {
  // "/D" always scans, whatever special_dates says, and finds the screen
  // under screen_path.
  for (const std::string option : {"/D", "/d"}) {
    SCOPED_TRACE(option);
    settings("Y", "N", "TEXT\\");
    ASSERT_TRUE(mkdir((board.path() + "/TEXT").c_str(), 0755) == 0 || errno == EEXIST);
    board.write("TEXT/BIRTH.ANS", date_screen("BIRTH"));
    board.write("DATES.DEF", "12-25-1993\r\nBIRTH.ANS\r\n");
    auto run = start({option});
    ASSERT_TRUE(run->wait_for_input([&] { return run->text(3, 10, 17) == "DATE SCREEN BIRTH"; })) << run->screen();
    EXPECT_TRUE(run->running()) << "waits for Enter";
    EXPECT_EQ(run->output().find("Lumen 3.01"), std::string::npos);
    run->send("\r");
    expect_date_banner(*run);
    EXPECT_EQ(run->text(3, 10, 17), std::string(17, ' ')) << "the date screen was cleared";
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n") << "/D shows no rotation screen";
  }
}

TEST_F(DateScreens, AMissingDateScreenIsComplainedAboutAndTheFlowGoesOn) {
  board.write("DATES.DEF", "12-25-1993\r\nGONE.ANS\r\n");
  auto run = start({"/D"});
  ASSERT_TRUE(run->wait_for_text(1, 1, "File not found - GONE.ANS")) << run->screen();
  run->send("\r");
  expect_date_banner(*run);
}

TEST_F(DateScreens, EndOfTheListWithoutAMatch) {
  // An empty list, or one whose last date has no file line (never compared,
  // even when it is today's), shows nothing: the rotation follows at logon
  // and "/D" shows only its banner.
  for (const std::string dates : {"", "12-25-1993\r\n", "12-24-1993\r\nEVE.ANS\r\n12-25-1993\r\n"}) {
    SCOPED_TRACE("DATES.DEF '" + dates + "'");
    board.write("DATES.DEF", dates);
    board.write("LAST.RAN", "1\r\n");
    {
      auto run = start({});
      ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1")) << run->screen();
      run->send("\r");
      expect_closing_banner(*run);
      EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    }
    {
      auto run = start({"/D"});
      expect_date_banner(*run);
    }
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

TEST_F(DateScreens, MissingDatesDefEndsTheProgramWithTheErrorLine) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/D"}}) {
    SCOPED_TRACE(args.empty() ? "logon" : args[0]);
    auto run = start(args);
    EXPECT_EQ(run->wait_exit(), 1);
    EXPECT_EQ(run->error_output(), "LUMEN-3: DATES.DEF: file not found\n");
    EXPECT_EQ(run->output().find("SCREEN"), std::string::npos) << "no rotation screen";
    EXPECT_EQ(run->output().find("Vireo"), std::string::npos) << "no closing banner";
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
}

TEST_F(DateScreens, AfterADateScreenAFailureReentersTheRotationOnceThenEnds) {
  // After a shown date screen the recovery point is still armed at the
  // rotation step: the first failure there runs the step again, the second
  // ends the program. After the end of the list it is spent, so the first
  // failure ends the program.
  struct Case {
    std::string dates;
    bool protect;  // a write-protected LAST.RAN, else a missing one
    std::size_t rotation_screens;
  };
  const Case cases[] = {
      {"12-25-1993\r\nXMAS.ANS\r\n", false, 0},
      {"12-25-1993\r\nXMAS.ANS\r\n", true, 2},
      {"12-24-1993\r\nEVE.ANS\r\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dates + (c.protect ? " with LAST.RAN write-protected" : " without LAST.RAN"));
    board.write("DATES.DEF", c.dates);
    std::remove((board.path() + "/LAST.RAN").c_str());
    if (c.protect) {
      board.write("LAST.RAN", "1\r\n");
      ASSERT_EQ(chmod((board.path() + "/LAST.RAN").c_str(), 0444), 0);
    }
    auto run = start({});
    if (c.dates.find("XMAS") != std::string::npos) {
      ASSERT_TRUE(run->wait_for_text(3, 10, "DATE SCREEN XMAS")) << run->screen();
      run->send("\r");
    }
    EXPECT_EQ(run->wait_exit(), 1);
    EXPECT_EQ(run->error_output(),
              c.protect ? "LUMEN-3: LAST.RAN: access denied\n" : "LUMEN-3: LAST.RAN: file not found\n");
    std::size_t shown = 0;
    for (auto at = run->output().find("SCREEN 1"); at != std::string::npos;
         at = run->output().find("SCREEN 1", at + 1)) {
      ++shown;
    }
    EXPECT_EQ(shown, c.rotation_screens);
    EXPECT_EQ(run->output().find("Vireo"), std::string::npos) << "no closing banner";
    EXPECT_EQ(board.exists("LAST.RAN"), c.protect);
    if (c.protect) {
      EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
      chmod((board.path() + "/LAST.RAN").c_str(), 0644);
    }
  }
}

}  // namespace
}  // namespace lumen::test
