// The files both programs keep and read, through the real programs: a
// settings file whose last line is blanks without its end, state files that
// are symbolic links, files that fail to read, and files far larger than the
// memory the programs may take.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/items.h"
#include "tests/support/board.h"
#include "tests/support/programs.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";
const std::string kClosing = " [Vireo Software";
const std::string kSubmenuTitle = "                Lumen Version 3.01 File Configuration Program";
const std::string kDone = " Done Creating LAST.RAN, Press Enter to return to the menu.";

// A rotation screen that says which one it is, on row 5.
void screens(Board& board, int count) {
  for (int k = 1; k <= count; ++k) board.write("W" + std::to_string(k) + ".ANS", "\x1b[5;1HSCREEN " + std::to_string(k));
}

mode_t permissions_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ---------------------------------------------------------------------------
// A last value line of blanks without its line end is one empty value, so
// the file holds its five values.

const std::string kBlankLastLine = "Y\r\nN\r\n\r\n5\r\n   ";

TEST(BlankLastLine, LogonReadsFiveValues) {
  Board board;
  board.write("LUMEN-A.CFG", kBlankLastLine);
  board.write("LAST.RAN", "1\r\n");
  screens(board, 5);
  auto run = start_lumen3(board);
  ASSERT_TRUE(run->wait_for_text(2, 1, kQuestion)) << run->screen() << run->error_output();
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 1")) << run->screen();
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(1, 1, kClosing)) << run->screen();
  EXPECT_EQ(run->wait_exit(), 0);
  EXPECT_EQ(run->error_output(), "");
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// LUMSETUP's start reads all five values, so its recovery point is still
// unused: the first failing save comes back to the main menu, and only the
// second ends the program.
TEST(BlankLastLine, SetupStartsWithItsRecoveryPointUnused) {
  Board board;
  board.write("LUMEN-A.CFG", kBlankLastLine);
  ASSERT_EQ(::chmod((board.path() + "/LUMEN-A.CFG").c_str(), 0444), 0);
  auto run = start_lumsetup(board);
  await_main_menu(*run);
  answer_save_question(*run, "Y");
  await_main_menu(*run);
  EXPECT_EQ(run->error_output(), "");
  answer_save_question(*run, "Y");
  EXPECT_EQ(run->wait_exit(), 1) << run->screen();
  EXPECT_EQ(run->error_output(), "LUMSETUP: LUMEN-a.cfg: access denied\n");
  EXPECT_EQ(board.read("LUMEN-A.CFG"), kBlankLastLine);
}

// ---------------------------------------------------------------------------
// A state file kept elsewhere behind a symbolic link: the rewrite changes the
// file the link names, its temporary file beside it, and the link stays.

struct Elsewhere {
  Board board;
  Board other;  // the directory the links lead to
  void link(const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), (board.path() + "/" + name).c_str()), 0) << name;
  }
  std::string link_of(const std::string& name) const {
    std::error_code ec;
    return fs::is_symlink(board.path() + "/" + name, ec) ? fs::read_symlink(board.path() + "/" + name).string()
                                                         : "(not a link)";
  }
};

TEST(SymlinkedStateFiles, LogonAdvancesTheFileTheLinksName) {
  Elsewhere e;
  e.board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  screens(e.board, 5);
  // LAST.RAN -> state/POSITION (relative) -> <other>/LAST.RAN (absolute).
  ASSERT_EQ(::mkdir((e.board.path() + "/state").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((e.other.path() + "/LAST.RAN").c_str(), (e.board.path() + "/state/POSITION").c_str()), 0);
  e.link("LAST.RAN", "state/POSITION");
  e.other.write("LAST.RAN", "3\r\n");
  ASSERT_EQ(::chmod((e.other.path() + "/LAST.RAN").c_str(), 0640), 0);
  const std::vector<std::string> board_names = Board::names_in(e.board.path());

  auto run = start_lumen3(e.board);
  ASSERT_TRUE(run->wait_for_text(5, 1, "SCREEN 3")) << run->screen() << run->error_output();
  run->send("\r");
  ASSERT_TRUE(run->wait_for_text(1, 1, kClosing)) << run->screen();
  EXPECT_EQ(run->wait_exit(), 0);

  EXPECT_EQ(e.link_of("LAST.RAN"), "state/POSITION");
  EXPECT_EQ(fs::read_symlink(e.board.path() + "/state/POSITION").string(), e.other.path() + "/LAST.RAN");
  EXPECT_EQ(e.other.read("LAST.RAN"), "4\r\n");
  EXPECT_EQ(permissions_of(e.other.path() + "/LAST.RAN"), 0640u);
  // The turns' lock file stands beside the file the links name, where every node finds it.
  EXPECT_EQ(Board::names_in(e.other.path()), (std::vector<std::string>{".LAST.RAN.lock", "LAST.RAN"}))
      << "no temporary file left";
  EXPECT_EQ(permissions_of(e.other.path() + "/.LAST.RAN.lock"), 0640u);
  EXPECT_EQ(Board::names_in(e.board.path()), board_names);
}

TEST(SymlinkedStateFiles, SetupSavesAndResetsThroughTheLinks) {
  Elsewhere e;
  e.other.write("lumen.cfg", settings_lines("N", "N", "", "5", "Test Board"));
  e.other.write("last.ran", "4\r\n");
  e.link("LUMEN-A.CFG", e.other.path() + "/lumen.cfg");
  e.link("LAST.RAN", e.other.path() + "/last.ran");

  auto run = start_at_main_menu(e.board);
  ASSERT_TRUE(type_until(*run, "1", kSubmenuTitle)) << run->screen();
  ASSERT_TRUE(type_until(*run, "1\rY\r", kDone)) << run->screen();
  ASSERT_TRUE(type_until(*run, "\r", kSubmenuTitle)) << run->screen();
  ASSERT_TRUE(type_until(*run, "3\r", kMainMenuLine)) << run->screen();
  answer_save_question(*run, "Y");
  expect_goodbye(*run);

  EXPECT_EQ(e.link_of("LUMEN-A.CFG"), e.other.path() + "/lumen.cfg");
  EXPECT_EQ(e.link_of("LAST.RAN"), e.other.path() + "/last.ran");
  EXPECT_EQ(e.other.read("lumen.cfg"), saved_settings("N", "N", "", "5", "Test Board"));
  EXPECT_EQ(e.other.read("last.ran"), "1\r\n");
  EXPECT_EQ(Board::names_in(e.other.path()), (std::vector<std::string>{".last.ran.lock", "last.ran", "lumen.cfg"}));
  EXPECT_EQ(Board::names_in(e.board.path()), (std::vector<std::string>{"LAST.RAN", "LUMEN-A.CFG"}));
}

// ---------------------------------------------------------------------------
// A file that fails to read ends the program with the system's reason, not
// with "input past end of file". The reads of the file fail with EIO, as on
// a disk with a bad block (a library preloaded into the program makes them).

TEST(ReadError, EndsWithItsOwnReason) {
  for (const std::string file : {"LUMEN-A.CFG", "LAST.RAN"}) {
    SCOPED_TRACE(file);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    screens(board, 5);
    RunOptions options = in(board);
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {std::string("LD_PRELOAD=") + READ_ERROR_LIBRARY, "LUMEN_TEST_READ_ERROR=" + file,
                   // a sanitizer build's runtime must accept a library loaded ahead of it
                   std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
    auto run = start_lumen3(board, {}, options);
    EXPECT_EQ(run->wait_exit(), 1) << run->screen();
    EXPECT_EQ(run->error_output(), "LUMEN-3: " + file + ": device I/O error\n");
    EXPECT_EQ(run->output().find("SCREEN"), std::string::npos);
    EXPECT_EQ(run->output().find(" Lumen Version 3.01  ") != std::string::npos, file == "LAST.RAN")
        << "the banner comes before LAST.RAN is read";
  }
}

// ---------------------------------------------------------------------------
// Memory stays bounded whatever a file holds: a 64 MiB file of one line (one
// item, four times the bound) is read with the item cut at its limit.

constexpr std::size_t kHuge = std::size_t{64} << 20;
constexpr long kBoundKiB = 16 * 1024;
constexpr char kFill = '#';  // in no text the programs print themselves

// `head`, `size` bytes of `fill`, then `tail`, written a MiB at a time.
void write_huge(const std::string& path, const std::string& head, char fill, std::size_t size,
                const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string chunk(std::size_t{1} << 20, fill);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out << tail;
  out.close();
  ASSERT_TRUE(out) << path;
}

void expect_peak_under_bound(TerminalRun& run, const std::string& what) {
  const std::optional<long> peak = run.peak_rss_kib();
  ASSERT_TRUE(peak.has_value()) << what << ": the program ended before its memory was read";
  std::printf("[ memory ] %s: peak %ld KiB\n", what.c_str(), *peak);
#if !defined(__SANITIZE_ADDRESS__)  // sanitizer builds keep freed memory aside
  EXPECT_LT(*peak, kBoundKiB) << what;
#endif
}

std::size_t count_of(const std::string& text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

TEST(HugeFiles, EveryFileTheProgramsReadKeepsMemoryBounded) {
  struct Case {
    const char* what;
    std::string file;
    std::string head;  // before the huge item
    std::string tail;  // after it
    std::vector<std::string> args;
    bool setup;
  };
  const std::string values = "N\r\nN\r\n\r\n5\r\n";
  const Case cases[] = {
      {"settings, the board name", "LUMEN-A.CFG", values, "\r\n", {}, false},
      {"settings read by LUMSETUP", "LUMEN-A.CFG", values, "\r\n", {}, true},
      {"LAST.RAN", "LAST.RAN", "", "\r\n", {}, false},
      {"DATES.DEF", "DATES.DEF", "", "\r\nX.ANS\r\n", {}, false},
      {"FILE.DEF", "FILE.DEF", "", "\r\nEND\r\n", {"/A"}, false},
      {"WHO.REG", "WHO.REG", "", "\r\nEND\r\n", {"/R"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", "Y", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    board.write("DATES.DEF", "01-01-1990\r\nOLD.ANS\r\n");
    screens(board, 5);
    write_huge(board.path() + "/" + c.file, c.head, kFill, kHuge, c.tail);

    if (c.setup) {
      auto run = start_lumsetup(board);
      await_main_menu(*run);
      expect_peak_under_bound(*run, c.what);
      answer_save_question(*run, "Y");
      expect_goodbye(*run);
      EXPECT_TRUE(board.read("LUMEN-A.CFG") == saved_settings("N", "N", "", "5", std::string(kItemLimit, kFill)))
          << "the board name is saved back cut at the item limit";
      continue;
    }
    auto run = start_lumen3(board, c.args);
    if (c.args.empty()) {
      // The logon waits for Enter at 1,1 after its rotation screen.
      ASSERT_TRUE(run->wait_for_input([&] { return run->output().ends_with("\x1b[1;1H"); }, seconds(60)))
          << run->screen() << run->error_output();
      EXPECT_EQ(run->output().find("SCREEN 1") != std::string::npos, c.file != "LAST.RAN") << run->screen();
    } else if (c.args[0] == "/A") {
      ASSERT_TRUE(run->wait_for_text(13, 1, "                 Easel Version 1")) << run->screen();
      run->send("\r");
      ASSERT_TRUE(run->wait_for_input([&] { return run->output().find("uit ") != std::string::npos; }, seconds(60)))
          << run->screen();
    } else {
      ASSERT_TRUE(run->wait_for_input(
          [&] { return run->output().find("Press Enter to Return") != std::string::npos; }, seconds(60)))
          << run->screen();
    }
    expect_peak_under_bound(*run, c.what);
    if (!c.args.empty()) {
      // The one item is shown, cut at the limit.
      EXPECT_EQ(count_of(run->output(), kFill), kItemLimit);
    }
    run->send(c.args.empty() || c.args[0] == "/R" ? "\r" : "q\r");
    EXPECT_EQ(run->wait_exit(seconds(30)), 0) << run->screen();
  }
}

}  // namespace
}  // namespace lumen::test
