// The programs started with stdin, stdout or stderr closed, as a host may
// start a door: no file the program opens takes the closed number, so no
// screen, banner or error line is ever written into a board's file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> files_of(const Board& board) {
  std::map<std::string, std::string> files;
  for (const std::string& name : board.names()) files[name] = board.read(name);
  return files;
}

// The three programs, each with one of fds 0, 1 and 2 closed by the shell
// that starts it. LAST.RAN is write-protected where the rewrite must fail:
// the turn at it is then held (root may open it) while the error line goes
// out, which once landed in LAST.RAN itself.
TEST(StandardDescriptors, AClosedOneIsNeverAFileOfTheBoard) {
  struct Case {
    const char* label;
    std::string program;
    int closed;
    bool protect_last_ran;
    std::string keys;  // typed once the program waits, blind when its output is gone
    int status;
    std::string last_ran;  // afterwards
    std::string error;     // what reaches stderr (where it is open)
  };
  const std::string kUnwritable = "LUMEN-3: LAST.RAN: access denied\n";
  const Case cases[] = {
      {"LUMEN-3, stdin closed", LUMEN3_PATH, 0, false, "", 0, "2\r\n", ""},
      {"LUMEN-3, stdout closed", LUMEN3_PATH, 1, false, "\r", 0, "2\r\n", ""},
      {"LUMEN-3, stdout closed, LAST.RAN protected", LUMEN3_PATH, 1, true, "", 1, "1\r\n", kUnwritable},
      {"LUMEN-3, stderr closed, LAST.RAN protected", LUMEN3_PATH, 2, true, "", 1, "1\r\n", ""},
      {"LUMSETUP, stdin closed", LUMSETUP_PATH, 0, false, "", 0, "1\r\n", ""},
      {"LUMSETUP, stdout closed", LUMSETUP_PATH, 1, false, "8N\r", 0, "1\r\n", ""},
      {"LUMSETUP, stderr closed", LUMSETUP_PATH, 2, false, "8N\r", 0, "1\r\n", ""},
      {"LUMCHECK, stdin closed", LUMCHECK_PATH, 0, false, "", 0, "1\r\n", ""},
      {"LUMCHECK, stdout closed", LUMCHECK_PATH, 1, false, "", 0, "1\r\n", ""},
      {"LUMCHECK, stderr closed", LUMCHECK_PATH, 2, false, "", 0, "1\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    for (int k = 1; k <= 5; ++k) board.write("W" + std::to_string(k) + ".ANS", "SCREEN " + std::to_string(k));
    board.write("FILE.DEF", "W1.ANS\r\nEND\r\n");
    board.write("WHO.REG", "Ada Quill\r\nEND\r\n");
    if (c.protect_last_ran) {
      std::filesystem::permissions(board.path() + "/LAST.RAN", std::filesystem::perms(0444));
    }
    std::map<std::string, std::string> expected = files_of(board);
    expected["LAST.RAN"] = c.last_ran;

    RunOptions options = in(board);
    const std::string script = "exec \"$0\" " + std::to_string(c.closed) + ">&-";
    TerminalRun run("/bin/sh", {"-c", script, c.program}, options);
    if (!c.keys.empty()) {
      run.settle();
      for (char key : c.keys) {
        run.send(std::string(1, key));
        run.settle();
      }
    }
    const std::optional<int> status = run.wait_exit(10s);
    ASSERT_TRUE(status.has_value()) << "still running; " << screen_report(run);
    EXPECT_EQ(*status, c.status) << screen_report(run);
    std::map<std::string, std::string> after = files_of(board);
    // The turns' lock file beside a writable LAST.RAN is empty, whatever ran.
    if (after.contains(".LAST.RAN.lock")) {
      EXPECT_EQ(after[".LAST.RAN.lock"], "");
      after.erase(".LAST.RAN.lock");
    }
    EXPECT_EQ(after, expected);
    if (c.closed != 2) {
      EXPECT_EQ(run.error_output(), c.error);
    }
    if (c.closed != 1 && c.program == LUMEN3_PATH) {
      EXPECT_NE(run.output().find("SCREEN 1"), std::string::npos) << screen_report(run);
    }
    if (c.closed == 1) {
      EXPECT_EQ(run.output(), "") << "the output went nowhere";
    }
  }
}

}  // namespace
}  // namespace lumen::test
