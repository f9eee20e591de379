// The caller's time as the host gave it (a drop file's, or --time-left):
// warned once with a minute or less left, on the bottom row, the wait going
// on undisturbed; at the end one line, status 0 and a position not yet shown
// given back, at the question, in Easel and in the middle of a paced screen;
// no screen at all when no time is left at the start.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace lumen::test {
namespace {

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";
const std::string kTimeUp = "Sorry, your time is up.";
const std::string kWarning = " You have less than a minute left. ";

// A CHAIN.TXT as WWIV writes it (LF lines, its baud line with CR LF) with
// `seconds` on line 16.
std::string chain_txt(const std::string& seconds) {
  std::string bytes = "1\nadaq\nAda Quill\n\n33\nF\n0.00\n12/21/26\n80\n25\n50\n0\n0\n1\n0\n" + seconds +
                      "\n/wwiv/gfiles\n/wwiv/data\nlog\nKB\r\n0\nVireo BBS\nSysop\n0\n0\n0\n0\n0\n0\n8N1\n38400\n1\n";
  return bytes;
}

// A DOOR.SYS as Magicka writes it, with `seconds` on line 18 and minutes
// rounded down on line 19.
std::string door_sys(int seconds) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[3] = "4";
  lines[9] = "Ada Quill";
  lines[17] = std::to_string(seconds);
  lines[18] = std::to_string(seconds / 60);
  lines[19] = "GR";
  lines[20] = "25";
  lines[35] = "adaq";
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

void logon_board(Board& board, const std::string& ask_first = "Y") {
  board.write("LUMEN-A.CFG", settings_lines(ask_first, "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "\x1b[5;1H\x1b[1;32mSCREEN 1");
}

// The line comes on a row of its own, in the banner's yellow on black.
void expect_time_up_line(TerminalRun& run, int row) {
  ASSERT_TRUE(run.wait_for_text(row, 1, padded(kTimeUp), std::chrono::seconds(10))) << screen_report(run);
  EXPECT_EQ(run.fg(row, 1), 14);
  EXPECT_EQ(run.bg(row, 1), 0);
  EXPECT_EQ(run.wait_exit(), 0) << screen_report(run);
}

TEST(CallerTime, RunsOutAtTheQuestion) {
  Board board;
  logon_board(board);
  board.write("CHAIN.TXT", chain_txt("    2.50"));
  auto run = start_lumen3(board, {"--dropfile=CHAIN.TXT"});
  ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << screen_report(*run);
  // Under a minute from the start: told at once, the question left as it was.
  ASSERT_TRUE(run->wait_for_text(25, 1, kWarning)) << screen_report(*run);
  EXPECT_EQ(run->fg(25, 2), 14);
  EXPECT_EQ(run->bg(25, 2), 1);
  EXPECT_EQ(run->text(25, 1 + static_cast<int>(kWarning.size()), 5), "     ");
  EXPECT_EQ(run->cursor(), std::make_pair(2, 51));
  run->send("y");  // typing goes on where it was
  ASSERT_TRUE(run->wait_for_text(2, 51, "y")) << screen_report(*run);
  EXPECT_EQ(run->fg(2, 51), 14);
  EXPECT_EQ(run->bg(2, 51), 0);
  expect_time_up_line(*run, 3);
  EXPECT_EQ(run->output().find("SCREEN"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  EXPECT_EQ(times_printed(*run, "less than a minute"), 1u);
}

TEST(CallerTime, RunsOutInEasel) {
  Board board;
  logon_board(board);
  board.write("FILE.DEF", "FIRE\r\nEND\r\n");
  board.write("FIRE", "\x1b[6;5HFIRE");
  board.write("DOOR.SYS", door_sys(3));
  auto run = start_lumen3(board, {"--dropfile=DOOR.SYS", "/A"});
  ASSERT_TRUE(run->wait_for_text(13, 1, "                 Easel Version 1")) << screen_report(*run);
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(20, 1, " View   Help   Quit ")) << screen_report(*run);
  EXPECT_EQ(run->text(4, 1, 4), "FIRE");
  expect_time_up_line(*run, 21);
  EXPECT_EQ(times_printed(*run, "less than a minute"), 1u) << "told once, though the bar is a second wait";
}

// A screen drawn at 300 bits per second takes a minute; the time ends it
// after two seconds, before its last row, and its turn is given back.
TEST(CallerTime, RunsOutInTheMiddleOfAScreen) {
  Board board;
  logon_board(board, "N");
  std::string screen = "\x1b[2J\x1b[1;1H";
  for (int row = 1; row <= 20; ++row) screen += "\x1b[1;3" + std::to_string(row % 7 + 1) + "mrow " + std::to_string(row) + std::string(60, '.') + "\r\n";
  screen += "LAST ROW";
  board.write("W1.ANS", screen);
  board.write("DOOR.SYS", door_sys(2));
  auto run = start_lumen3(board, {"--dropfile=DOOR.SYS", "--baud=300"});
  ASSERT_TRUE(run->wait_for_text(1, 1, "row 1")) << screen_report(*run);
  ASSERT_TRUE(run->wait_until([&] { return !run->running(); }, std::chrono::seconds(10))) << screen_report(*run);
  int line_row = 0;
  for (int row = 1; row <= 25; ++row) {
    if (run->text(row, 1, static_cast<int>(kTimeUp.size())) == kTimeUp) line_row = row;
  }
  ASSERT_GT(line_row, 1) << screen_report(*run);
  EXPECT_EQ(run->fg(line_row, 1), 14);
  EXPECT_EQ(run->bg(line_row, 1), 0);
  EXPECT_EQ(run->wait_exit(), 0);
  EXPECT_EQ(run->output().find("LAST ROW"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n") << "the position taken is given back";
  EXPECT_EQ(run->output().find("less than a minute"), std::string::npos) << "no note breaks into a screen";
}

// No time left at the start: the line, and nothing else.
TEST(CallerTime, NoneLeftAtTheStartShowsNoScreen) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string drop_file;
  };
  const std::vector<Case> cases = {
      {"--time-left=0", {"--time-left=0"}, ""},
      {"DOOR32.SYS with 0 minutes", {"--dropfile=DOOR32.SYS"}, "2\r\n-1\r\n0\r\nBBS\r\n1\r\nAda\r\nadaq\r\n10\r\n0\r\n1\r\n1\r\n"},
      {"--time-left over the drop file", {"--time-left=0", "--dropfile=DOOR32.SYS"},
       "2\r\n-1\r\n0\r\nBBS\r\n1\r\nAda\r\nadaq\r\n10\r\n60\r\n1\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    logon_board(board);
    if (!c.drop_file.empty()) board.write("DOOR32.SYS", c.drop_file);
    auto run = start_lumen3(board, c.args);
    EXPECT_EQ(run->wait_exit(), 0) << screen_report(*run);
    EXPECT_EQ(run->row_text(1), padded(kTimeUp)) << screen_report(*run);
    for (int row = 2; row <= 25; ++row) expect_empty_row(*run, row);
    EXPECT_EQ(run->output().find("Lumen"), std::string::npos);
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
}

// --time-left in minutes; a time well off leaves everything as it was, and
// the option wins over the drop file's word.
TEST(CallerTime, TimeLeftOptionWinsOverTheDropFile) {
  Board board;
  logon_board(board);
  board.write("CHAIN.TXT", chain_txt("1.00"));
  auto run = start_lumen3(board, {"--time-left=30", "--dropfile=CHAIN.TXT"});
  ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << screen_report(*run);
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1")) << screen_report(*run);
  run->settle();
  run->send("\r");
  EXPECT_EQ(run->wait_exit(), 0) << screen_report(*run);
  EXPECT_EQ(run->output().find("minute"), std::string::npos);
  EXPECT_EQ(run->output().find("time is up"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// On a terminal of 24 rows the note goes on row 24; where a picture left
// the cursor unknown, the terminal keeps it (DECSC, DECRC).
TEST(CallerTime, TheNoteTakesTheTerminalsBottomRow) {
  Board board;
  logon_board(board);
  board.write("FILE.DEF", "FIRE\r\nEND\r\n");
  board.write("FIRE", "\x1b[6;5HFIRE");
  RunOptions options = in(board);
  options.rows = 24;
  auto run = start_lumen3(board, {"--time-left=1", "/A"}, options);
  ASSERT_TRUE(run->wait_for_text(24, 1, kWarning)) << screen_report(*run);
  EXPECT_EQ(run->bg(24, 1), 1);
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(20, 1, " View   Help   Quit ")) << screen_report(*run);
  run->send("v\r");
  ASSERT_TRUE(run->wait_for_text(20, 1, "View Which File ")) << screen_report(*run);
  run->send("FIRE\r");
  ASSERT_TRUE(run->wait_for_text(6, 5, "FIRE")) << screen_report(*run);
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(20, 1, " View   Help   Quit ")) << screen_report(*run);
  run->send("q\r");
  EXPECT_EQ(run->wait_exit(), 0) << screen_report(*run);
  EXPECT_EQ(times_printed(*run, "less than a minute"), 1u);
}

// Clock ticks the process has run, in user and system mode.
long cpu_ticks(pid_t pid) {
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long voluntary_switches(pid_t pid) {
  const std::string status = read_proc_file("/proc/" + std::to_string(pid) + "/status");
  const std::string field = "voluntary_ctxt_switches:";
  const auto at = status.find(field);
  return at == std::string::npos ? -1 : std::stol(status.substr(at + field.size()));
}

// Within the last minute the waits sleep until the end: at a prompt (once
// the caller was told) without waking, and between the bursts of a paced
// screen (where no note may come) without spinning.
TEST(CallerTime, TheLastMinuteIsWaitedInSleep) {
  {
    Board board;
    logon_board(board);
    auto run = start_lumen3(board, {"--time-left=1"});
    ASSERT_TRUE(run->wait_for_text(25, 1, kWarning)) << screen_report(*run);
    run->settle();
    const long switches = voluntary_switches(run->pid());
    ASSERT_GE(switches, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(voluntary_switches(run->pid()) - switches, 1) << "woke up while waiting";
  }
  // No wait before the screen: the note is still to come when it starts.
  Board board;
  logon_board(board, "N");
  std::string screen = "\x1b[2J\x1b[1;1H";
  for (int i = 0; i < 200; ++i) screen += "paced text ";
  board.write("W1.ANS", screen);
  auto run = start_lumen3(board, {"--time-left=1", "--baud=300"});
  ASSERT_TRUE(run->wait_for_text(1, 1, "paced")) << screen_report(*run);
  const long ticks = cpu_ticks(run->pid());
  ASSERT_GE(ticks, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(cpu_ticks(run->pid()) - ticks, 30) << "spun between the bursts of a paced screen";
  EXPECT_TRUE(run->running());
  EXPECT_EQ(run->output().find("less than a minute"), std::string::npos);
}

}  // namespace
}  // namespace lumen::test
