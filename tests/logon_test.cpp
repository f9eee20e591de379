// LUMEN-3's logon flow and screen rotation, run for real on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kBanner = " Lumen Version 3.01  ";
const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";

// A rotation screen that says which one it is, on row 5, with a block character.
std::string screen_file(int k) { return "\x1b[5;1H\x1b[1;32mSCREEN " + std::to_string(k) + " \xdb\x1b[0m"; }

class Logon : public ::testing::Test {
 protected:
  void settings(std::string ask, std::string special, std::string count, std::string path = "") {
    board.write("LUMEN-A.CFG", settings_lines(ask, special, path, count, "Test Board"));
  }
  void screens(int count) {
    for (int k = 1; k <= count; ++k) board.write("W" + std::to_string(k) + ".ANS", screen_file(k));
  }
  std::unique_ptr<TerminalRun> start(std::vector<std::string> args = {}, std::string locale = "C.UTF-8") {
    RunOptions options = in(board);
    options.locale = locale;
    return start_lumen3(board, std::move(args), options);
  }
  // Expects the closing banner on rows 1 and 2 and a normal end.
  void expect_closing_banner(TerminalRun& run) {
    ASSERT_TRUE(run.wait_for_text(1, 1, " [Vireo Software")) << run.screen();
    EXPECT_EQ(run.fg(1, 2), 14);
    EXPECT_EQ(run.fg(1, 3), 12);
    EXPECT_EQ(run.fg(1, 16), 12);
    EXPECT_EQ(run.fg(1, 17), 14);
    EXPECT_EQ(run.bg(1, 3), 0);
    EXPECT_EQ(run.text(2, 1, 2), " [");
    EXPECT_EQ(run.fg(2, 2), 14);
    EXPECT_EQ(run.wait_exit(), 0);
  }
  Board board;
};

TEST_F(Logon, BannerQuestionScreenWaitAndClosingBannerInBothLocales) {
  for (const std::string& locale : {std::string("C.UTF-8"), std::string("C")}) {
    SCOPED_TRACE(locale);
    settings("Y", "N", "5");
    screens(5);
    board.write("LAST.RAN", "1\r\n");
    auto run = start({}, locale);
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << run->screen();
    EXPECT_EQ(run->text(1, 1, 21), kBanner);
    for (int col = 1; col <= 21; ++col) {
      EXPECT_EQ(run->fg(1, col), 14) << col;
      EXPECT_EQ(run->bg(1, col), 1) << col;
    }
    EXPECT_EQ(run->bg(1, 22), 0);
    EXPECT_EQ(run->fg(2, 2), 14);
    EXPECT_EQ(run->bg(2, 2), 0);
    EXPECT_EQ(run->cursor(), std::make_pair(2, 51));
    run->send("\r");
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1 █")) << run->screen();
    run->wait_for_cursor(1, 1);
    EXPECT_EQ(run->cursor(), std::make_pair(1, 1)) << "the wait starts at the top-left corner";
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n") << "rewritten before the wait";
    run->send("typed\xc3\xa9");
    ASSERT_TRUE(run->wait_for_text(1, 1, locale == "C" ? "typed" : "typedé")) << run->screen();
    run->send("\r");
    expect_closing_banner(*run);
  }
}

TEST_F(Logon, AskFirstOnlyForYOrLowerY) {
  struct Case {
    std::string ask_first;
    bool asks;
  };
  for (const Case& c : {Case{"Y", true}, Case{"y", true}, Case{"N", false}, Case{"yes", false},
                        Case{"", false}, Case{" Y", true}}) {
    SCOPED_TRACE("ask_first '" + c.ask_first + "'");
    settings(c.ask_first, "N", "5");
    screens(5);
    board.write("LAST.RAN", "3\r\n");
    auto run = start();
    if (c.asks) {
      ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << run->screen();
      run->send("\r");
    }
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 3")) << run->screen();
    if (!c.asks) {
      EXPECT_EQ(run->text(2, 1, 10), "          ");
    }
    run->send("\r");
    expect_closing_banner(*run);
  }
}

TEST_F(Logon, WaitEchoesInTheProgramsColoursWhateverTheScreenLeft) {
  // The rotation screen ends in colours of its own; what the caller types at
  // the wait is still in the logon's yellow, on black after the question and
  // on the banner's blue without it.
  for (const std::string ask : {"Y", "N"}) {
    SCOPED_TRACE("ask_first " + ask);
    settings(ask, "N", "5");
    board.write("W1.ANS", "\x1b[5;1H\x1b[1;31;42mLEFT RED ON GREEN");
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    if (ask == "Y") {
      ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << run->screen();
      run->send("\r");
    }
    ASSERT_TRUE(run->wait_for_text(5, 1, "LEFT RED ON GREEN")) << run->screen();
    run->send("ab");
    ASSERT_TRUE(run->wait_for_text(1, 1, "ab")) << run->screen();
    for (int col = 1; col <= 2; ++col) {
      EXPECT_EQ(run->fg(1, col), 14) << col;
      EXPECT_EQ(run->bg(1, col), ask == "Y" ? 0 : 1) << col;
    }
    EXPECT_EQ(run->fg(5, 1), 12) << "the screen keeps its own colours";
    run->send("\r");
    expect_closing_banner(*run);
  }
}

TEST_F(Logon, AnswersAtTheQuestion) {
  struct Case {
    std::string typed;
    bool skips;
  };
  const Case cases[] = {{"N", true},    {"n", true},   {"", false},    {"y", false},
                        {"no", false},  {"NO", false}, {" n", false},  {"x\x7fN", true},
                        {"\x1b[AN", true}, {"N\x1b[D", true}, {"nn\bx\b", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    settings("Y", "Y", "5");  // even with date screens on, a no shows nothing
    screens(5);
    board.write("LAST.RAN", "2\r\n");
    board.write("DATES.DEF", "");
    auto run = start();
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion));
    run->send(c.typed + "\r");
    if (c.skips) {
      expect_closing_banner(*run);
      EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
      EXPECT_EQ(run->output().find("SCREEN"), std::string::npos);
    } else {
      ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 2")) << run->screen();
      run->send("\r");
      expect_closing_banner(*run);
      EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
    }
  }
}

TEST_F(Logon, RotationForEveryCount) {
  struct Case {
    std::string count, position;
    int shown;  // 0: no screen
    std::string after;
  };
  const Case cases[] = {
      {"5", "1", 1, "2"},    {"5", "5", 5, "1"},    {"10", "9", 9, "10"},  {"10", "10", 10, "1"},
      {"15", "15", 15, "1"}, {"15", "7", 7, "8"},   {"20", "16", 16, "17"}, {"20", "20", 20, "1"},
      {"25", "24", 24, "25"}, {"25", "25", 25, "1"}, {"30", "30", 30, "1"}, {"30", "1", 1, "2"},
      {"5", " 5", 5, "1"},
      // Unrecognised counts and positions show nothing and leave LAST.RAN alone.
      {"10", "17", 0, "17"}, {"12", "1", 0, "1"},  {"", "1", 0, "1"},     {"05", "1", 0, "1"},
      {"7", "1", 0, "1"},    {"5", "0", 0, "0"},   {"5", "05", 0, "05"},  {"5", "6", 0, "6"},
  };
  screens(30);
  for (const Case& c : cases) {
    SCOPED_TRACE("count '" + c.count + "' position '" + c.position + "'");
    settings("N", "N", c.count);
    board.write("LAST.RAN", c.position + "\r\n");
    auto run = start();
    if (c.shown) {
      ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN " + std::to_string(c.shown) + " "))
          << run->screen();
    }
    // At the wait for Enter: nothing more comes before a key.
    run->wait_for_input([&] { return run->cursor() == std::make_pair(1, 1); });
    EXPECT_EQ(run->cursor(), std::make_pair(1, 1)) << "the wait starts at the top-left corner";
    if (!c.shown) {
      EXPECT_EQ(run->output().find("SCREEN"), std::string::npos);
    }
    run->send("\r");
    expect_closing_banner(*run);
    EXPECT_EQ(board.read("LAST.RAN"), c.after + "\r\n");
  }
}

TEST_F(Logon, ScreenPathIsPutInFrontUnchanged) {
  ASSERT_EQ(mkdir((board.path() + "/Text").c_str(), 0755), 0);
  board.write("Text/w1.ans", screen_file(1));
  std::string dos_board = board.path();
  for (char& c : dos_board) c = c == '/' ? '\\' : c;
  struct Case {
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"TEXT\\", "SCREEN 1"},
      {"C:" + dos_board + "\\TEXT\\", "SCREEN 1"},
      {"text/", "SCREEN 1"},
      {"TEXT", "File not found - TEXTW1.ANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    settings("N", "N", "5", c.path);
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    ASSERT_TRUE(run->wait_until([&] { return run->screen().find(c.shown) != std::string::npos; }))
        << run->screen();
    run->send("\r");
    expect_closing_banner(*run);
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

TEST_F(Logon, MissingScreenIsComplainedAboutAndThePositionAdvances) {
  settings("N", "N", "5");
  board.write("LAST.RAN", "3\r\n");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(2, 1, "File not found - W3.ANS")) << run->screen();
  run->send("\r");
  expect_closing_banner(*run);
  EXPECT_EQ(board.read("LAST.RAN"), "4\r\n");
}

TEST_F(Logon, ScreenStopsAtTheEndOfFileByte) {
  settings("N", "N", "5");
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "\x1b[2J\x1b[3;3HVISIBLE\x1a\x1b[4;1HSAUCE00 HIDDEN");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(3, 3, "VISIBLE")) << run->screen();
  run->wait_for_input([&] { return run->cursor() == std::make_pair(1, 1); });
  EXPECT_EQ(run->screen().find("HIDDEN"), std::string::npos);
  EXPECT_EQ(run->output().find("SAUCE"), std::string::npos);
  run->send("\r");
  expect_closing_banner(*run);
}

TEST_F(Logon, ScreenBytesReachTheTerminalUnchanged) {
  // A bare LF only moves down a row, as on the board's own console; the
  // terminal line must not turn it into CR LF.
  settings("N", "N", "5");
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "AB\nCD\r\nEF");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(4, 1, "EF")) << run->screen();
  EXPECT_EQ(run->text(2, 1, 2), "AB");
  EXPECT_EQ(run->text(3, 1, 4), "  CD") << run->screen();
  run->send("\r");
  expect_closing_banner(*run);
}

TEST_F(Logon, DirectoryAsScreenIsAccessDenied) {
  settings("N", "N", "5");
  board.write("LAST.RAN", "1\r\n");
  ASSERT_EQ(mkdir((board.path() + "/W1.ANS").c_str(), 0755), 0);
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(2, 1, "Access denied")) << run->screen();
  run->send("\r");
  expect_closing_banner(*run);
}

TEST_F(Logon, MissingLastRanEndsAfterTheBannerWithTheErrorLine) {
  settings("Y", "N", "5");
  screens(5);
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion));
  run->send("\r");
  EXPECT_EQ(run->wait_exit(), 1);
  EXPECT_EQ(run->error_output(), "LUMEN-3: LAST.RAN: file not found\n");
  EXPECT_EQ(run->text(1, 1, 21), kBanner);
  EXPECT_EQ(run->output().find("SCREEN"), std::string::npos);
  EXPECT_EQ(run->output().find("Vireo"), std::string::npos) << "no closing banner";
  EXPECT_FALSE(board.exists("LAST.RAN"));
}

TEST_F(Logon, EmptyLastRanEndsWithTheErrorLine) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "");
  auto run = start();
  EXPECT_EQ(run->wait_exit(), 1);
  EXPECT_EQ(run->error_output(), "LUMEN-3: LAST.RAN: input past end of file\n");
  EXPECT_EQ(board.read("LAST.RAN"), "");
}

TEST_F(Logon, MissingOrShortSettingsEndBeforeAnythingIsShown) {
  for (const std::string& contents : {std::string(), std::string("Y\r\nN\r\n\r\n5\r\n")}) {
    if (!contents.empty()) board.write("LUMEN-A.CFG", contents);
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    EXPECT_EQ(run->wait_exit(), 1);
    EXPECT_EQ(run->error_output(), contents.empty() ? "LUMEN-3: LUMEN-A.CFG: file not found\n"
                                                    : "LUMEN-3: LUMEN-A.CFG: input past end of file\n");
    EXPECT_EQ(run->output(), "");
  }
}

TEST_F(Logon, SettingsFoundWhateverTheirCase) {
  board.write("lumen-a.cfg", settings_lines("N", "N", "", "5", "x"));
  screens(5);
  board.write("last.ran", "4\r\n");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 4"));
  run->send("\r");
  expect_closing_banner(*run);
  EXPECT_EQ(board.read("last.ran"), "5\r\n");
}

TEST_F(Logon, WriteProtectedLastRanShowsTheScreenThenEndsWithoutAdvancing) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "2\r\n");
  ASSERT_EQ(chmod((board.path() + "/LAST.RAN").c_str(), 0444), 0);
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 2"));
  EXPECT_EQ(run->wait_exit(), 1);
  EXPECT_EQ(run->error_output(), "LUMEN-3: LAST.RAN: access denied\n");
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

TEST_F(Logon, UnknownOptionsRunTheLogonFlow) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/x"}, {"/AR"}, {"A"}, {"/A", "x"}, {"/A "}}) {
    SCOPED_TRACE(args[0]);
    settings("N", "N", "5");
    screens(5);
    board.write("LAST.RAN", "1\r\n");
    auto run = start(args);
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1")) << run->screen();
    run->send("\r");
    expect_closing_banner(*run);
  }
}

TEST_F(Logon, LineInputCapsAtTwoHundredFiftyFiveCharacters) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "1\r\n");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1"));
  run->send(std::string(300, 'a'));
  // Every key taken: the program waits for the next.
  ASSERT_TRUE(run->wait_for_input([&] { return run->text(4, 1, 15) == std::string(15, 'a'); })) << run->screen();
  EXPECT_EQ(run->text(4, 16, 1), " ") << "the 256th character is not taken";
  EXPECT_EQ(run->text(1, 1, 80), std::string(80, 'a'));
  run->send("\x7f\x7f");
  ASSERT_TRUE(run->wait_for_text(4, 14, "   "));
  run->send("\r");
  expect_closing_banner(*run);
}

TEST_F(Logon, CrLfAndCrNulAreOneEnter) {
  for (const std::string& enter : {std::string("\r\n"), std::string("\r\0", 2)}) {
    settings("Y", "N", "5");
    screens(5);
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion));
    run->send("y" + enter);
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1"));
    run->wait_for_input([&] { return run->cursor() == std::make_pair(1, 1); });
    EXPECT_TRUE(run->running()) << "the LF or NUL after CR did not end the wait";
    run->send(enter);
    expect_closing_banner(*run);
  }
}

TEST_F(Logon, HangUpAtTheQuestionOrTheWaitEndsQuietly) {
  for (const bool at_question : {true, false}) {
    SCOPED_TRACE(at_question ? "question" : "wait");
    settings("Y", "N", "5");
    screens(5);
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion));
    if (!at_question) {
      run->send("\r");
      ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1"));
      ASSERT_TRUE(run->wait_for_cursor(1, 1)) << run->screen();
    }
    run->hang_up();
    const auto status = run->wait_exit(std::chrono::seconds(2));
    ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run->error_output(), "");
    EXPECT_EQ(board.read("LAST.RAN"), at_question ? "1\r\n" : "2\r\n");
  }
}

TEST_F(Logon, EndOfPipedInputEndsQuietly) {
  settings("Y", "N", "5");
  screens(5);
  board.write("LAST.RAN", "1\r\n");
  RunOptions options = in(board);
  const PipedResult result = run_piped(LUMEN3_PATH, {}, options, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find(kQuestion), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

TEST_F(Logon, CtrlCEndsAtOnceWithoutWriting) {
  settings("Y", "N", "5");
  screens(5);
  board.write("LAST.RAN", "1\r\n");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion));
  run->send("y\x03");
  EXPECT_EQ(run->wait_exit(), 128 + SIGINT);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  EXPECT_EQ(run->output().find("SCREEN"), std::string::npos);
}

// Every way out but a lost line leaves the caller's terminal in its own
// colours (SGR 0 the last bytes), so that the host's next line is not drawn
// in the art's: the end, Ctrl-C in the middle of a paced screen (the screen
// stays as it was), SIGTERM at the wait.
TEST_F(Logon, EveryWayOutEndsInTheTerminalsOwnColours) {
  settings("N", "N", "5");
  screens(5);
  board.write("W1.ANS", "\x1b[1;33;44m" + std::string(3000, 'z'));
  const std::string reset = "\x1b[0m";
  const auto ends_in_reset = [&](const std::string& out) {
    return out.size() >= reset.size() && out.compare(out.size() - reset.size(), reset.size(), reset) == 0;
  };
  {
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    ASSERT_TRUE(run->wait_for_text(1, 1, "zz"));
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0);
    EXPECT_TRUE(ends_in_reset(run->output())) << "the end: " << run->output().substr(run->output().size() - 20);
  }
  {
    board.write("LAST.RAN", "1\r\n");
    auto run = start({"--baud=300"});
    ASSERT_TRUE(run->wait_for_text(2, 1, "zz")) << run->screen();
    run->send("\x03");
    EXPECT_EQ(run->wait_exit(), 128 + SIGINT);
    EXPECT_TRUE(ends_in_reset(run->output())) << "Ctrl-C";
    EXPECT_EQ(run->fg(2, 1), 14) << "the screen stays as it was";
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
  {
    board.write("LAST.RAN", "1\r\n");
    auto run = start();
    ASSERT_TRUE(run->wait_for_text(1, 1, "zz"));
    run->settle();
    ::kill(run->pid(), SIGTERM);
    EXPECT_EQ(run->wait_exit(), 128 + SIGTERM);
    EXPECT_TRUE(ends_in_reset(run->output())) << "SIGTERM";
  }
}

// Kernel-reported CPU time (utime + stime, in clock ticks) of a process.
long cpu_ticks(pid_t pid) {
  const std::string all = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST_F(Logon, WaitingForEnterUsesNoCpu) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "1\r\n");
  auto run = start();
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1"));
  ASSERT_TRUE(run->wait_for_input([&] { return run->cursor() == std::make_pair(1, 1); })) << run->screen();
  const long before = cpu_ticks(run->pid());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(cpu_ticks(run->pid()), before);
  run->send("\r");
  expect_closing_banner(*run);
}

TEST_F(Logon, TwoHundredLogonsAtOnceAllEndAndLeaveAValidPosition) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "1\r\n");
  RunOptions options = in(board);
  std::vector<pid_t> children;
  for (int i = 0; i < 200; ++i) {
    const pid_t pid = spawn_piped(LUMEN3_PATH, {}, options, "\r");
    ASSERT_GE(pid, 0);
    children.push_back(pid);
  }
  int normal = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++normal;
  }
  EXPECT_EQ(normal, 200);
  const std::string after = board.read("LAST.RAN");
  EXPECT_TRUE(is_position(after, 5)) << after;
}

TEST_F(Logon, KilledLogonNeverLeavesAPartialPosition) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "1\r\n");
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  RunOptions options = in(board);
  for (int i = 0; i < 150; ++i) {
    const pid_t pid = spawn_piped(LUMEN3_PATH, {}, options, "\r");
    ASSERT_GE(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string now = board.read("LAST.RAN");
    ASSERT_TRUE(is_position(now, 5)) << "after kill " << i << ": '" << now << "'";
  }
}

}  // namespace
}  // namespace lumen::test

namespace lumen::test {
namespace {

// The terminal's settings as `stty -g` prints them before LUMEN-3 starts and
// after it ends, on the same pseudo-terminal.
class TerminalRestored : public Logon {
 protected:
  std::unique_ptr<TerminalRun> start_in_shell(const std::string& after) {
    RunOptions options = in(board);
    // The inner shell leaves its pid, which LUMEN-3 then takes over by exec.
    const std::string script = "stty -g > before; sh -c 'echo $$ > pid; exec " +
                               std::string(LUMEN3_PATH) + " " + after +
                               "'; stty -g > after; echo ENDED; read x";
    return std::make_unique<TerminalRun>("/bin/sh", std::vector<std::string>{"-c", script}, options);
  }
  void expect_restored(TerminalRun& run) {
    ASSERT_TRUE(run.wait_until([&] { return run.output().find("ENDED") != std::string::npos; }))
        << run.screen();
    EXPECT_EQ(board.read("before"), board.read("after"));
    EXPECT_NE(board.read("before"), "");
  }
};

TEST_F(TerminalRestored, AfterNormalEndErrorEndCtrlCAndSigterm) {
  settings("Y", "N", "5");
  screens(5);
  struct Case {
    const char* name;
    bool last_ran;
    std::string keys;
    bool terminate;
  };
  const Case cases[] = {
      {"normal end", true, "n\r", false},
      {"error end", false, "\r", false},
      {"ctrl-c", true, "\x03", false},
      {"sigterm", true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.last_ran) {
      board.write("LAST.RAN", "1\r\n");
    } else {
      unlink((board.path() + "/LAST.RAN").c_str());
    }
    auto run = start_in_shell("");
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << run->screen();
    if (c.terminate) {
      ASSERT_TRUE(run->wait_for_cursor(2, 51)) << run->screen();
      ASSERT_EQ(kill(std::stoi(board.read("pid")), SIGTERM), 0);
    }
    run->send(c.keys);
    expect_restored(*run);
  }
}

TEST_F(Logon, FullDiskKeepsThePositionAndEndsWithTheErrorLine) {
  settings("N", "N", "5");
  screens(5);
  board.write("LAST.RAN", "2\r\n");
  RunOptions options = in(board);
  const std::string script = "ulimit -f 0; exec " + std::string(LUMEN3_PATH);
  auto run = std::make_unique<TerminalRun>("/bin/sh", std::vector<std::string>{"-c", script}, options);
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 2")) << run->screen();
  EXPECT_EQ(run->wait_exit(), 1);
  EXPECT_EQ(run->error_output(), "LUMEN-3: LAST.RAN: disk full\n");
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

}  // namespace
}  // namespace lumen::test
