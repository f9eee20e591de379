// LUMCHECK's page with the door log (--log=FILE): the last runs, newest
// first, who saw which screen, and every run that ended with an error, from
// a log that real LUMEN-3 runs appended to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/page/door_log_page.h"
#include "tests/support/board.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace lumen::test {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(LumcheckLog, ThePageShowsTheLastRunsAndEveryError) {
  Board board;
  board.copy_from(std::string(EXAMPLES_DIR) + "/board");
  // Sixty runs of a week before, one of them an error.
  std::string old;
  for (int i = 0; i < 60; ++i) {
    old += "2026-12-15 10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
           ":00 node=1 alias=old run=logon screens=W1.ANS end=" +
           (i == 3 ? "\"LUMEN-3: LAST.RAN: access denied\"" : "Enter") + "\n";
  }
  board.write("door.log", old);
  board.write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nVireo\r\n7\r\nAda\r\n<b>Ada</b>\r\n10\r\n60\r\n1\r\n5\r\n");
  RunOptions options = in(board);
  options.faketime = "2026-12-22 14:03:07";
  PipedResult run = run_piped(LUMEN3_PATH, {"--dropfile=DOOR32.SYS", "--log=door.log", "/R"}, options, "\r");
  ASSERT_EQ(run.status, 0) << run.err;
  run = run_piped(LUMEN3_PATH, {"--log=door.log", "--dropfile=node9/gone.sys"}, options, "");
  ASSERT_EQ(run.status, 1);

  // The page goes outside the board, where callers cannot read it.
  Board elsewhere;
  const std::string page_path = elsewhere.path() + "/page.html";
  const PipedResult check = run_piped(LUMCHECK_PATH, {"--html=" + page_path, "--log=door.log", "."}, options, "");
  ASSERT_LE(check.status, 1) << check.err;
  const std::string page = elsewhere.read("page.html");
  const auto section = page.find("<section id=\"door-log\">");
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(page.find("<section id=\"supporters\">"), section) << "after the board's own sections";
  EXPECT_NE(page.find("62 runs from 2026-12-15 10:00:00 to 2026-12-22 14:03:0"), std::string::npos);
  EXPECT_NE(page.find("<h3>The last 50 runs, newest first</h3>"), std::string::npos);
  const std::string log = page.substr(section);
  EXPECT_EQ(count_of(log, "<tr>") + count_of(log, "<tr class=\"error\">"), 51u) << "a heading and 50 runs";
  // Newest first: the error of the second run, then the supporters list.
  const auto error_row = page.find("<tr class=\"error\"><td>2026-12-22");
  const auto supporters_row = page.find("&lt;b&gt;Ada&lt;/b&gt;");
  ASSERT_NE(error_row, std::string::npos);
  ASSERT_NE(supporters_row, std::string::npos);
  EXPECT_LT(error_row, supporters_row);
  EXPECT_EQ(page.find("<b>Ada</b>"), std::string::npos) << "the alias is text, not markup";
  EXPECT_NE(page.find("<td>5</td><td>&lt;b&gt;Ada&lt;/b&gt;</td><td>/R</td>"), std::string::npos);
  // Every error since the first line read, the old one among them.
  EXPECT_NE(page.find("<h3>Every error since 2026-12-15 10:00:00</h3>"), std::string::npos);
  EXPECT_NE(page.find("2026-12-15 10:03:00, node 1, old: <code>LUMEN-3: LAST.RAN: access denied</code>"),
            std::string::npos);
  EXPECT_NE(page.find("<code>LUMEN-3: node9/gone.sys: file not found</code>"), std::string::npos)
      << "the whole line, as the log keeps it";
}

TEST(LumcheckLog, ALogMissingOrEmpty) {
  EXPECT_NE(check::door_log_section("door.log", "", "file not found").find("door.log: file not found"),
            std::string::npos);
  EXPECT_NE(check::door_log_section("door.log", "").find("No run logged yet."), std::string::npos);
  const std::string odd = check::door_log_section("door.log", "garbage\n2026-12-22 14:03:07 node=- alias=- run=/A screens=- end=Q\n");
  EXPECT_NE(odd.find("1 run from 2026-12-22 14:03:07 to 2026-12-22 14:03:07, none ended by an error; 1 line is not the door log's."),
            std::string::npos) << odd;
  EXPECT_EQ(odd.find("Every error"), std::string::npos);
}

TEST(LumcheckLog, LogOnlyWithThePage) {
  Board board;
  const PipedResult check = run_piped(LUMCHECK_PATH, {"--log=door.log", "."}, in(board), "");
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err, "LUMCHECK: --log: the door log is shown on the page: give --html=FILE too\nTry LUMCHECK --help\n");
}

}  // namespace
}  // namespace lumen::test
