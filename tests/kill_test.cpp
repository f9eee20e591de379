// Programs killed at random moments while they rewrite their state files:
// LAST.RAN at logons, LUMEN-A.CFG at LUMSETUP's save. Whatever the moment,
// the file holds the whole old or the whole new contents, and what a killed
// rewrite leaves behind never stands in the way of later runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

// Names in the board other than `known`; each must be a temporary file of a
// rewrite of one of them (".NAME.XXXXXX").
std::vector<std::string> leftovers(const Board& board, const std::vector<std::string>& known) {
  std::vector<std::string> found;
  for (const std::string& name : board.names()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
  }
  return found;
}

bool temporary_of(const std::string& name, const std::string& of) {
  return name.size() == of.size() + 8 && name.starts_with("." + of + ".");
}

struct LogonFigures {
  int ended = 0, killed = 0, reads = 0, bad_reads = 0;
};

// Runs `total` logons in batches of `batch` at once, each sent `sig` after a
// random delay, while another thread reads LAST.RAN over and over.
LogonFigures logons_under_signal(const Board& board, int total, int batch, int sig, unsigned seed) {
  LogonFigures figures;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad_reads{0};
  std::thread reader([&] {
    while (!done) {
      const std::string now = board.read("LAST.RAN");
      ++reads;
      if (!is_position(now, 5)) ++bad_reads;
    }
  });
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  RunOptions options = in(board);
  for (int started = 0; started < total; started += batch) {
    std::vector<std::pair<pid_t, int>> children;  // pid, delay
    for (int i = 0; i < batch && started + i < total; ++i) {
      const pid_t pid = spawn_piped(LUMEN3_PATH, {}, options, "\r");
      if (pid < 0) break;
      children.emplace_back(pid, delay_us(random));
    }
    const auto begin = std::chrono::steady_clock::now();
    std::sort(children.begin(), children.end(), [](auto& a, auto& b) { return a.second < b.second; });
    for (const auto& [pid, delay] : children) {
      std::this_thread::sleep_until(begin + std::chrono::microseconds(delay));
      kill(pid, sig);
    }
    for (const auto& child : children) {
      int status = 0;
      waitpid(child.first, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++figures.ended;
      if (WIFSIGNALED(status)) ++figures.killed;
    }
  }
  done = true;
  reader.join();
  figures.reads = reads;
  figures.bad_reads = bad_reads;
  return figures;
}

class Killed : public ::testing::Test {
 protected:
  void SetUp() override {
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    for (int k = 1; k <= 5; ++k) {
      board.write("W" + std::to_string(k) + ".ANS", "\x1b[5;1HSCREEN " + std::to_string(k));
    }
    board.write("LAST.RAN", "1\r\n");
  }
  // The turns' lock file is made by the first logon and stays.
  const std::vector<std::string> known = {"LUMEN-A.CFG", "LAST.RAN", ".LAST.RAN.lock", "W1.ANS", "W2.ANS",
                                          "W3.ANS",      "W4.ANS",   "W5.ANS"};
  Board board;
};

TEST_F(Killed, FiveHundredLogonsKilledAtRandomAlwaysLeaveAWholePosition) {
  const LogonFigures figures = logons_under_signal(board, 500, 25, SIGKILL, 20261222);
  const std::vector<std::string> left = leftovers(board, known);
  std::cout << "500 logons under SIGKILL: " << figures.killed << " killed, " << figures.ended
            << " ended first; LAST.RAN read " << figures.reads << " times meanwhile; " << left.size()
            << " temporary files left\n";
  EXPECT_EQ(figures.killed + figures.ended, 500);
  EXPECT_EQ(figures.bad_reads, 0) << "of " << figures.reads << " reads";
  EXPECT_TRUE(is_position(board.read("LAST.RAN"), 5)) << board.read("LAST.RAN");
  // Under the turn a rewrite's temporary file has one fixed name, so a kill
  // between its naming and its rename leaves at most that one.
  EXPECT_LE(left.size(), 1u);
  for (const std::string& name : left) EXPECT_EQ(name, ".LAST.RAN.new");

  // What a killed rewrite left is never taken for the file itself, and the
  // next turn removes it.
  const std::string before = board.read("LAST.RAN");
  RunOptions options = in(board);
  const PipedResult after = run_piped(LUMEN3_PATH, {}, options, "\r");
  EXPECT_EQ(after.status, 0) << after.err;
  const int k = std::stoi(before);
  EXPECT_NE(after.out.find("SCREEN " + std::to_string(k)), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), std::to_string(k % 5 + 1) + "\r\n");
  EXPECT_EQ(leftovers(board, known), std::vector<std::string>{});
}

// The temporary file a logon killed in the middle of its turn leaves has
// the fixed name; the next logon removes it as it names its own so.
TEST_F(Killed, TheNextTurnRemovesTheTemporaryAKilledOneLeft) {
  board.write(".LAST.RAN.new", "4\r\n");
  RunOptions options = in(board);
  const PipedResult after = run_piped(LUMEN3_PATH, {}, options, "\r");
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.out.find("SCREEN 1"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  EXPECT_EQ(leftovers(board, known), std::vector<std::string>{});
}

// A caller who hangs up, or a host that stops a door, ends the program by a
// signal it can handle: then no temporary file may be left behind.
TEST_F(Killed, LogonsEndedBySighupOrSigtermLeaveNoTemporaryFile) {
  for (const int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig == SIGHUP ? "SIGHUP" : "SIGTERM");
    const LogonFigures figures = logons_under_signal(board, 500, 25, sig, 1993 + sig);
    std::cout << "500 logons under " << (sig == SIGHUP ? "SIGHUP" : "SIGTERM") << ": " << figures.killed
              << " died of the signal, " << figures.ended
              << " ended with status 0 (done, or ended by the hang-up handler)\n";
    EXPECT_EQ(figures.bad_reads, 0) << "of " << figures.reads << " reads";
    EXPECT_TRUE(is_position(board.read("LAST.RAN"), 5)) << board.read("LAST.RAN");
    EXPECT_EQ(leftovers(board, known), std::vector<std::string>{});
  }
}

// LUMSETUP is ended by a signal at a random moment after the save question
// is answered: SIGKILL, which may leave the temporary file of the rewrite,
// and SIGHUP, which may not.
TEST_F(Killed, SavesEndedAtRandomLeaveTheWholeOldOrNewSettings) {
  const std::string old_bytes = settings_lines("N", "N", "", "5", "Kill Board");  // no trailer yet
  const std::string new_bytes = saved_settings("N", "N", "", "5", "Kill Board");
  constexpr int kWorkers = 6, kRounds = 30;
  for (const int sig : {SIGKILL, SIGHUP}) {
    const char* sig_name = sig == SIGKILL ? "SIGKILL" : "SIGHUP";
    SCOPED_TRACE(sig_name);
    std::atomic<int> kept_old{0}, got_new{0}, killed{0}, torn{0}, temps{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        Board mine;
        std::mt19937 random(4242 + w + sig);
        for (int round = 0; round < kRounds; ++round) {
          mine.write("LUMEN-A.CFG", old_bytes);
          // Half the rounds aim at the first millisecond, where the write is.
          const int limit_us = round % 2 == 0 ? 1000 : 20000;
          const int delay = std::uniform_int_distribution<int>(0, limit_us)(random);
          RunOptions options = in(mine);
          TerminalRun run(LUMSETUP_PATH, {}, options);
          if (!run.wait_for_text(19, 22, "8) Exit Configuration")) {
            ++torn;
            ADD_FAILURE() << "no main menu\n" << run.screen();
            return;
          }
          run.send("8");
          if (!run.wait_for_text(1, 1, " Do you want to save the Configuration Settings ")) {
            ++torn;
            ADD_FAILURE() << "no save question\n" << run.screen();
            return;
          }
          run.send("Y\r");
          std::this_thread::sleep_for(std::chrono::microseconds(delay));
          kill(run.pid(), sig);
          const auto status = run.wait_exit();
          if (status == 128 + SIGKILL) ++killed;
          if (sig == SIGHUP && status == 0 &&
              run.output().find("Thank you for Selecting") == std::string::npos) {
            ++killed;  // the handler ended it before the goodbye
          }
          const std::string now = mine.read("LUMEN-A.CFG");
          if (now == old_bytes) {
            ++kept_old;
          } else if (now == new_bytes) {
            ++got_new;
          } else {
            ++torn;
            ADD_FAILURE() << "round " << round << ": " << now.size() << " bytes";
          }
        }
        for (const std::string& name : leftovers(mine, {"LUMEN-A.CFG"})) {
          EXPECT_TRUE(temporary_of(name, "LUMEN-A.CFG")) << name;
          ++temps;
        }
        // With whatever was left, a save and a logon still work.
        mine.write("LAST.RAN", "2\r\n");
        mine.write("W2.ANS", "SCREEN 2");
        auto run = start_at_main_menu(mine);
        answer_save_question(*run, "Y");
        expect_goodbye(*run);
        EXPECT_EQ(mine.read("LUMEN-A.CFG"), new_bytes);
        RunOptions options = in(mine);
        const PipedResult logon = run_piped(LUMEN3_PATH, {}, options, "\r");
        EXPECT_EQ(logon.status, 0) << logon.err;
        EXPECT_NE(logon.out.find("SCREEN 2"), std::string::npos);
        EXPECT_EQ(mine.read("LAST.RAN"), "3\r\n");
      });
    }
    for (std::thread& worker : workers) worker.join();
    std::cout << kWorkers * kRounds << " saves under " << sig_name << ": " << killed
              << " ended by it before the goodbye, " << kept_old << " kept the old file, " << got_new
              << " the new, " << temps << " temporary files left, " << torn << " torn\n";
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(kept_old + got_new, kWorkers * kRounds);
    if (sig == SIGHUP) {
      EXPECT_EQ(temps, 0);
    }
  }
}

}  // namespace
}  // namespace lumen::test
