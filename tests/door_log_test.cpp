// The door log (--log=FILE): one whole line a run from every node at once,
// created with LAST.RAN's owner and mode; how each run ended; a log that
// cannot be written said once while the door goes on; the error the caller
// sees without the server's directories, whole in the log. Then its lines
// read back, field by field.
#include "board/door_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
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

// An empty text gives no lines, and a final line break adds no empty one. A last line without a
// break still counts, so the number of lines alone does not prove that the last was ended.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string door32(int node, const std::string& alias) {
  return "2\r\n-1\r\n38400\r\nVireo BBS\r\n7\r\nAda Quill\r\n" + alias + "\r\n10\r\n60\r\n1\r\n" +
         std::to_string(node) + "\r\n";
}

// The question is on and special dates are off, so a logon needs no DATES.DEF. LAST.RAN at 1 makes
// W1.ANS the next screen.
void logon_board(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  for (int k = 1; k <= 5; ++k) board.write("W" + std::to_string(k) + ".ANS", "\x1b[5;1HSCREEN " + std::to_string(k));
}

// Two callers on two nodes at the same moment: two whole lines, each with
// its own node, alias and screen; the log made with LAST.RAN's bits.
TEST(DoorLog, TwoNodesAtOnce) {
  Board board;
  logon_board(board);
  // The mode is set to 0640 before the runs start, because the log takes its bits from LAST.RAN
  // when it is created.
  ASSERT_EQ(chmod((board.path() + "/LAST.RAN").c_str(), 0640), 0);
  ASSERT_EQ(mkdir((board.path() + "/node1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((board.path() + "/node2").c_str(), 0755), 0);
  board.write("node1/DOOR32.SYS", door32(1, "Ada Quill"));
  // The second drop file has a lower-case name and is given to the program by its directory alone,
  // so finding it there is tested too.
  board.write("node2/door32.sys", door32(2, "Basil \"Bas\" Moreno"));
  RunOptions options = in(board);
  options.faketime = "2026-12-22 14:03:07";
  auto one = start_lumen3(board, {"--dropfile=node1/DOOR32.SYS", "--log=door.log"}, options);
  auto two = start_lumen3(board, {"--dropfile=node2", "--log=door.log"}, options);
  // Both callers are brought to the question before either one answers, so their rotation steps
  // run as close together as possible.
  for (TerminalRun* run : {one.get(), two.get()}) {
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << screen_report(*run);
  }
  one->send("\r");
  two->send("\r");
  for (TerminalRun* run : {one.get(), two.get()}) {
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN ")) << screen_report(*run);
    run->settle();
  }
  EXPECT_EQ(board.read("door.log"), "") << "a line is written when its run ends";
  one->send("\r");
  two->send("\r");
  EXPECT_EQ(one->wait_exit(), 0);
  EXPECT_EQ(two->wait_exit(), 0);

  const std::vector<std::string> lines = lines_of(board.read("door.log"));
  ASSERT_EQ(lines.size(), 2u) << board.read("door.log");
  // The faked clock keeps running from 14:03:07, so the last digit of the seconds is left open.
  // The alias is only loosely matched here and is compared after parsing.
  const std::regex shape(R"(2026-12-22 14:03:0\d node=[12] alias=.* run=logon screens=W[12]\.ANS end=Enter)");
  std::vector<std::string> screens;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    const auto parsed = parse_door_log_line(line);
    ASSERT_TRUE(parsed) << line;
    // The order of the lines depends on which run ended first, so the expected alias is chosen by
    // the node in the line.
    EXPECT_EQ(parsed->alias, parsed->node == "1" ? "Ada Quill" : "Basil \"Bas\" Moreno") << line;
    screens.push_back(parsed->screens.at(0));
  }
  EXPECT_NE(screens[0], screens[1]) << "each caller saw a screen of their own";
  // This looks at the raw text: the quotes inside the alias must be written with backslashes,
  // which the parsed value no longer shows.
  EXPECT_NE(board.read("door.log").find(R"(alias="Basil \"Bas\" Moreno")"), std::string::npos);
  struct stat log {}, last_ran {};
  ASSERT_EQ(stat((board.path() + "/door.log").c_str(), &log), 0);
  ASSERT_EQ(stat((board.path() + "/LAST.RAN").c_str(), &last_ran), 0);
  // The mask drops the file type and keeps the permission bits, with the set-id and sticky bits.
  EXPECT_EQ(log.st_mode & 07777, 0640u);
  EXPECT_EQ(log.st_uid, last_ran.st_uid);
  EXPECT_EQ(log.st_gid, last_ran.st_gid);
}

// Many short runs at once append whole lines, none lost or mixed.
TEST(DoorLog, ManyRunsAtOnceAppendWholeLines) {
  Board board;
  logon_board(board);
  board.write("WHO.REG", "Ada Quill\r\nEND\r\n");
  constexpr int kRuns = 24;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    // All the runs are started before any is waited for, so that they overlap. Each gets its Enter
    // through the pipe at once and ends by itself.
    pids.push_back(spawn_piped(LUMEN3_PATH, {"--log=door.log", "/R"}, in(board), "\r"));
    ASSERT_GT(pids.back(), 0);
  }
  // The log is read only after every run has ended, as a line is written at the end of its run.
  for (const pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status_from_wait(status), 0);
  }
  const std::vector<std::string> lines = lines_of(board.read("door.log"));
  // A lost line would lower the count, and two lines mixed together would fail to parse or change
  // it.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRuns));
  for (const std::string& line : lines) {
    const auto parsed = parse_door_log_line(line);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->run, "/R");
    // There is no drop file in these runs, so the node is unknown and reads back empty.
    EXPECT_EQ(parsed->node, "");
    EXPECT_EQ(parsed->end, "Enter");
  }
}

// Each way a run ends, as the log names it.
TEST(DoorLog, HowEachRunEnded) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;  // typed once the first screen stands
    bool hang_up;
    int signal;
    std::string run, screens, end;
  };
  // The run is logged in upper case even when the option was typed as /a or /d. A dash means that
  // no screen was shown. A picture that was not found is still listed, with a note whose spaces
  // make quotes necessary. The /D run ends as Enter although no key is sent.
  const std::vector<Case> cases = {
      {"Enter after the screen", {}, "\r\r", false, 0, "logon", "W1.ANS", "Enter"},
      {"declined at the question", {}, "n\r", false, 0, "logon", "-", "Enter"},
      {"hang-up at the wait", {}, "\r", true, 0, "logon", "W1.ANS", "hang-up"},
      {"Ctrl-C at the question", {}, "\x03", false, 0, "logon", "-", "Ctrl-C"},
      {"idle", {"--idle=1"}, "", false, 0, "logon", "-", "idle"},
      {"time up", {"--time-left=0"}, "", false, 0, "logon", "-", "time-up"},
      {"SIGTERM from the host", {}, "", false, SIGTERM, "logon", "-", "SIGTERM"},
      {"Easel quit after two pictures, one missing", {"/a"}, "\rv\rFIRE\r\rv\rNONE\r\rq\r", false, 0, "/A",
       "FIRE,\"NONE (not found)\"", "Q"},
      {"the supporters list", {"/R"}, "\r", false, 0, "/R", "-", "Enter"},
      {"the date screen only", {"/d"}, "", false, 0, "/D", "-", "Enter"},
      {"an error line", {"--dropfile=none"}, "", false, 0, "logon", "-", "LUMEN-3: none: file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    logon_board(board);
    board.write("FILE.DEF", "FIRE\r\nEND\r\n");
    board.write("FIRE", "\x1b[6;5HFIRE");
    board.write("WHO.REG", "Ada Quill\r\nEND\r\n");
    // The entry lies in the past and these runs use the real clock, so /D finds no match and needs
    // neither a screen nor a key.
    board.write("DATES.DEF", "01-01-1990,OLD.ANS\r\n");
    std::vector<std::string> args = {"--log=door.log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = start_lumen3(board, args);
    run->settle();
    // The keys go one at a time, and the program settles after each, so that no key arrives before
    // the prompt it is meant for. The loop stops at the NUL, so a case cannot type that byte.
    for (const char* key = c.keys; *key; ++key) {
      run->send(std::string(1, *key));
      run->settle();
    }
    if (c.hang_up) run->hang_up();
    if (c.signal) kill(run->pid(), c.signal);
    // The log is read after the exit. The status is not compared here, because this test is about
    // the logged reason.
    run->wait_exit();
    ASSERT_TRUE(board.exists("door.log")) << screen_report(*run);
    const std::vector<std::string> lines = lines_of(board.read("door.log"));
    ASSERT_EQ(lines.size(), 1u) << board.read("door.log");
    const auto parsed = parse_door_log_line(lines[0]);
    ASSERT_TRUE(parsed) << lines[0];
    EXPECT_EQ(parsed->run, c.run) << lines[0];
    // The raw text is compared so that the quoting counts too. The 9 skips the length of "
    // screens=", and the one extra character must be the space after the value: without it W1.ANS
    // would also pass for a list that goes on with a comma.
    EXPECT_EQ(lines[0].substr(lines[0].find(" screens=") + 9, c.screens.size() + 1), c.screens + " ") << lines[0];
    EXPECT_EQ(parsed->end, c.end) << lines[0];
  }
}

// With --socket the drop file still gives the caller (WWIV's exec mode
// none: the socket by %H, the rest from its DOOR.SYS).
TEST(DoorLog, TheDropFileGivesTheCallerBesideASocket) {
  Board board;
  logon_board(board);
  board.write("WHO.REG", "Ada Quill\r\nEND\r\n");
  board.write("DOOR.SYS", std::string("COM0\n38400\n8\n6\n38400\nY\nN\nN\nN\nAda Quill\n\n\n\nX\n50\n1\n\n600\n10\nGR\n"));
  // The door inherits pair[1] and learns its number from --socket. The test keeps pair[0] as the
  // caller's end.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);  // inherited: no SOCK_CLOEXEC
  // The bytes wait in the socket until the door reads them, so they can be written before it
  // starts. The length is given outright because the second byte is a NUL.
  ASSERT_EQ(write(pair[0], "\r\0", 2), 2);  // Enter, as a telnet client sends it
  const PipedResult result =
      run_piped(LUMEN3_PATH, {"--socket=" + std::to_string(pair[1]), "--dropfile=DOOR.SYS", "--log=door.log", "/R"},
                in(board), "");
  // The caller's end stays open until the run is over. Closed earlier, it would look like a
  // hang-up to the door.
  close(pair[0]);
  close(pair[1]);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "") << "the caller is on the socket";
  // With an empty log, at(0) throws and the test fails cleanly instead of reading past the end.
  const auto parsed = parse_door_log_line(lines_of(board.read("door.log")).at(0));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->node, "6");
  EXPECT_EQ(parsed->alias, "Ada Quill");
  EXPECT_EQ(parsed->end, "Enter");
}

// The caller may see the error line: it names the drop file without the
// server's directories. The log keeps the path whole.
TEST(DoorLog, TheErrorLineIsWholeInTheLogOnly) {
  Board board;
  logon_board(board);
  ASSERT_EQ(mkdir((board.path() + "/node7").c_str(), 0755), 0);
  board.write("node7/DOOR.SYS", "COM1:\r\n38400\r\n8\r\n7\r\n");
  const std::string path = board.path() + "/node7/DOOR.SYS";
  const PipedResult result = run_piped(LUMEN3_PATH, {"--dropfile=" + path, "--log=door.log"}, in(board), "\r");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const std::string why = "ends after line 4, before line 20 of a DOOR.SYS (the graphics mode)";
  // The same reason appears twice: after the bare file name on stderr, and after the full path in
  // the log.
  EXPECT_EQ(result.err, "LUMEN-3: DOOR.SYS: " + why + "\n");
  const auto parsed = parse_door_log_line(lines_of(board.read("door.log")).at(0));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->end, "LUMEN-3: " + path + ": " + why);
  EXPECT_EQ(parsed->node, "") << "nothing of a file that could not be read";
  // The drop file is refused before the rotation step, so no screen is used up.
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

// A log that cannot be written is said once on stderr, by its name alone,
// and the door goes on as without it.
TEST(DoorLog, ALogThatCannotBeWrittenIsSaidOnce) {
  struct Case {
    const char* name;
    std::string log;
    std::string said;
  };
  Board board;
  logon_board(board);
  ASSERT_EQ(mkdir((board.path() + "/logs").c_str(), 0755), 0);
  // A directory in the log's place counts as access denied. A missing parent directory is not
  // created, and the message gives door.log without the path that leads to it.
  const std::vector<Case> cases = {
      {"a directory", "logs", "LUMEN-3: logs: access denied; this run is not logged\n"},
      {"no such directory", board.path() + "/gone/door.log", "LUMEN-3: door.log: file not found; this run is not logged\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before moved the number on to 2. Back at 1, SCREEN 1 is expected again.
    board.write("LAST.RAN", "1\r\n");
    auto run = start_lumen3(board, {"--log=" + c.log});
    ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << screen_report(*run);
    run->send("\r");
    ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1")) << screen_report(*run);
    run->settle();
    run->send("\r");
    EXPECT_EQ(run->wait_exit(), 0);
    // Comparing the whole of stderr also catches a message that is said twice.
    EXPECT_EQ(run->error_output(), c.said);
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// Quotes and backslashes are undone on reading, and a comma inside quotes does not split the list,
// so "A,B" stays one screen. An unquoted dash reads back as empty. A line that lacks fields, has
// an unclosed quote or has two spaces between fields gives no result at all, not a partly filled
// one.
TEST(DoorLogLines, ReadBackFieldByField) {
  const auto line = parse_door_log_line(
      "2026-12-22 14:03:07 node=3 alias=\"Ada \\\"Q\\\" Quill\" run=/A screens=FIRE,\"A,B\",\"W7.ANS (not found)\" "
      "end=\"LUMEN-3: LAST.RAN: access denied\"\n");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->when, "2026-12-22 14:03:07");
  EXPECT_EQ(line->node, "3");
  EXPECT_EQ(line->alias, "Ada \"Q\" Quill");
  EXPECT_EQ(line->run, "/A");
  EXPECT_EQ(line->screens, (std::vector<std::string>{"FIRE", "A,B", "W7.ANS (not found)"}));
  EXPECT_EQ(line->end, "LUMEN-3: LAST.RAN: access denied");
  const auto bare = parse_door_log_line("2026-12-22 14:03:07 node=- alias=- run=logon screens=- end=Enter");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->node, "");
  EXPECT_EQ(bare->alias, "");
  EXPECT_TRUE(bare->screens.empty());
  for (const char* odd : {"", "hello", "2026-12-22 14:03:07 node=3", "2026-12-22 14:03:07 run=logon end=\"cut",
                          "2026-12-22 14:03:07  run=logon end=Enter"}) {
    EXPECT_FALSE(parse_door_log_line(odd)) << odd;
  }
}

// A value is written bare only if the reader cannot mistake it. Spaces, commas, equals signs,
// quotes, backslashes, an empty value and a lone dash all call for quotes, and inside them a quote
// or backslash gets a backslash in front: C:\ART is written as "C:\\ART".
TEST(DoorLogLines, ValuesQuotedWhereTheyMustBe) {
  struct Case {
    std::string value, written;
  };
  const std::vector<Case> cases = {
      {"adaq", "adaq"},
      {"Ada Quill", "\"Ada Quill\""},
      {"", "\"\""},
      {"a,b", "\"a,b\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\ART", "\"C:\\\\ART\""},
      {"bell\x07", "\"bell\\\\x07\""},  // written \x07, its backslash quoted
      {"-", "\"-\""},  // a bare - is no value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door_log_value(c.value), c.written) << c.value;
    // The written form is put into a complete line, so the value must also end where the next
    // field begins.
    const auto line = parse_door_log_line("2026-12-22 14:03:07 node=- alias=" + c.written + " run=logon screens=- end=Enter");
    ASSERT_TRUE(line) << c.written;
    // A control byte does not come back as itself. The bell is first spelled out as the four
    // characters \x07, and the reader returns that text, so only the other values are compared
    // after the round trip.
    if (c.value.find('\x07') == std::string::npos) {
      EXPECT_EQ(line->alias, c.value) << c.written;
    }
  }
}

}  // namespace
}  // namespace lumen::test
