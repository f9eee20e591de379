// Logons at the same moment on several nodes: each takes its turn at
// LAST.RAN, so the screens come in turn and no advance is lost; a holder
// that dies or gets stuck keeps the others waiting no longer than the bound;
// a caller whose screen is slow or stalled keeps nobody waiting; a logon
// ended before its screen has gone out gives its position back; and
// LUMSETUP's reset waits for a logon's turn. The real programs run, released
// together through a gate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/rewrite_lock.h"
#include "tests/support/board.h"
#include "tests/support/lumsetup_run.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Screen k of the rotation names itself, and nothing else the logon prints
// looks like it.
std::string screen_file(int k) { return "<<W" + std::to_string(k) + ">>"; }

void rotation_board(Board& board, int count, const std::string& position = "1") {
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", std::to_string(count), "Test Board"));
  board.write("LAST.RAN", position + "\r\n");
  for (int k = 1; k <= count; ++k) board.write("W" + std::to_string(k) + ".ANS", screen_file(k));
}

// The screens named in `output`, in order.
std::vector<int> screens_in(const std::string& output) {
  std::vector<int> found;
  for (auto at = output.find("<<W"); at != std::string::npos; at = output.find("<<W", at + 3)) {
    found.push_back(std::atoi(output.c_str() + at + 3));
  }
  return found;
}

std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run in `board` under the C locale: the screens go out as CP437 bytes.
RunOptions in_c_locale(const Board& board) {
  RunOptions options = in(board);
  options.locale = "C";
  return options;
}

// Logons started in `board` with Enter waiting on their input and their
// output going to files of their own in `outputs`. Every child waits at a
// gate until the last one is forked; then all of them go at once.
class Logons {
 public:
  Logons(Board& board, const Board& outputs, int count) : outputs_(outputs.path()) {
    board.write("enter", "\r");
    Launch launch = prepare(LUMEN3_PATH, {}, in_c_locale(board));
    launch.point();
    const std::string enter = board.path() + "/enter";
    std::vector<std::string> out_paths;
    for (int i = 0; i < count; ++i) out_paths.push_back(outputs_ + "/" + std::to_string(i));

    int gate[2];
    if (pipe(gate) != 0) throw std::runtime_error("pipe");
    for (int i = 0; i < count; ++i) {
      const std::string& out_path = out_paths[static_cast<std::size_t>(i)];
      const pid_t pid = spawn(launch, [&] {
        ::close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        const int in = ::open(enter.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
      });
      if (pid < 0) break;
      pids_.push_back(pid);
    }
    ::close(gate[0]);
    released_ = Clock::now();
    ::close(gate[1]);
  }
  ~Logons() {
    for (pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Waits for every logon to end; false (and the rest killed) past `timeout`.
  bool wait(milliseconds timeout = seconds(60)) {
    const auto limit = Clock::now() + timeout;
    while (!pids_.empty()) {
      for (auto it = pids_.begin(); it != pids_.end();) {
        int status = 0;
        if (waitpid(*it, &status, WNOHANG) == *it) {
          statuses_.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
          it = pids_.erase(it);
        } else {
          ++it;
        }
      }
      if (pids_.empty()) break;
      if (Clock::now() >= limit) return false;
      std::this_thread::sleep_for(milliseconds(2));
    }
    ended_ = Clock::now();
    return true;
  }

  int started() const { return static_cast<int>(pids_.size() + statuses_.size()); }
  const std::vector<int>& statuses() const { return statuses_; }
  // From the gate's opening to the last end.
  Clock::duration took() const { return ended_ - released_; }
  // The screens each logon showed, by the order they were started in.
  std::vector<std::vector<int>> screens() const {
    std::vector<std::vector<int>> all;
    for (int i = 0; i < started(); ++i) all.push_back(screens_in(contents_of(outputs_ + "/" + std::to_string(i))));
    return all;
  }

 private:
  std::string outputs_;
  std::vector<pid_t> pids_;
  std::vector<int> statuses_;
  Clock::time_point released_, ended_;
};

// The locks on the file `path` names now, from /proc/locks: held, and waited
// for. A line reads "1: OFDLCK ADVISORY WRITE -1 fe:00:1234 0 EOF", with "->"
// after the number for a waiter; the file is known by its inode number.
struct Locks {
  int held = 0;
  int waiting = 0;
};
Locks locks_on(const std::string& path) {
  struct stat st {};
  Locks locks;
  if (::stat(path.c_str(), &st) != 0) return locks;
  const std::string inode = ":" + std::to_string(st.st_ino);
  std::istringstream lines(read_proc_file("/proc/locks"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    bool waiter = false, ours = false;
    for (std::string field; fields >> field;) {
      waiter = waiter || field == "->";
      ours = ours || (field.size() > inode.size() && field.ends_with(inode));
    }
    if (ours) ++(waiter ? locks.waiting : locks.held);
  }
  return locks;
}

bool wait_for_locks(const std::string& path, int held, int waiting, milliseconds timeout = seconds(20)) {
  const auto limit = Clock::now() + timeout;
  for (;;) {
    const Locks now = locks_on(path);
    if (now.held == held && now.waiting == waiting) return true;
    if (Clock::now() >= limit) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

int next_position(int k, int count) { return k == count ? 1 : k + 1; }

std::string positions(const std::vector<std::vector<int>>& screens) {
  std::string out;
  for (const auto& shown : screens) {
    out += "[";
    for (int k : shown) out += std::to_string(k) + " ";
    out += "]";
  }
  return out;
}

TEST(RotationTurns, TwoAtOnceNeverShowTheSameScreen) {
  Board board;
  rotation_board(board, 5);
  int position = 1;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    Board outputs;
    Logons logons(board, outputs, 2);
    ASSERT_TRUE(logons.wait());
    EXPECT_EQ(logons.statuses(), (std::vector<int>{0, 0}));
    const auto screens = logons.screens();
    ASSERT_EQ(screens[0].size(), 1u) << positions(screens);
    ASSERT_EQ(screens[1].size(), 1u) << positions(screens);
    const int first = std::min(screens[0][0], screens[1][0]), second = std::max(screens[0][0], screens[1][0]);
    EXPECT_NE(first, second);
    // The two take consecutive positions, from where the round started.
    const int next = next_position(position, 5);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(std::min(position, next), std::max(position, next)));
    position = next_position(next, 5);
    ASSERT_EQ(board.read("LAST.RAN"), std::to_string(position) + "\r\n");
  }
}

TEST(RotationTurns, ManyAtOnceShowEveryScreenInTurn) {
  struct Case {
    int count;
    int logons;
  };
  for (const Case c : {Case{5, 200}, Case{30, 300}}) {
    SCOPED_TRACE(std::to_string(c.logons) + " logons on count " + std::to_string(c.count));
    Board board, outputs;
    rotation_board(board, c.count);
    Logons logons(board, outputs, c.logons);
    ASSERT_EQ(logons.started(), c.logons);
    ASSERT_TRUE(logons.wait());
    std::printf("[ turns ] %d logons on count %d: %.0f ms\n", c.logons, c.count,
                std::chrono::duration<double, std::milli>(logons.took()).count());
    EXPECT_EQ(std::count(logons.statuses().begin(), logons.statuses().end(), 0), c.logons);
    std::map<int, int> shown;
    for (const auto& screens : logons.screens()) {
      EXPECT_EQ(screens.size(), 1u);
      for (int k : screens) ++shown[k];
    }
    for (int k = 1; k <= c.count; ++k) EXPECT_EQ(shown[k], c.logons / c.count) << "W" << k;
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n") << "back where it started";
  }
}

// A program that takes the turn at LAST.RAN and keeps it, as one stuck in
// I/O would (a board on NFS whose server went away): a child of the test.
// Its pid, or -1.
pid_t stuck_holder(const Board& board) {
  int held[2];
  if (pipe(held) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    ::close(held[0]);
    if (chdir(board.path().c_str()) != 0) _exit(1);
    const RewriteLock turn("LAST.RAN");
    const char byte = turn.held() ? 'y' : 'n';
    (void)!write(held[1], &byte, 1);
    for (;;) pause();
  }
  ::close(held[1]);
  char byte = 0;
  const bool ok = read(held[0], &byte, 1) == 1 && byte == 'y';
  ::close(held[0]);
  if (!ok && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

std::string lock_file(const Board& board) { return board.path() + "/.LAST.RAN.lock"; }

TEST(RotationTurns, KilledHolderLetsItsWaitersGoOnWithinTheBound) {
  Board board, outputs;
  rotation_board(board, 5);
  const pid_t holder = stuck_holder(board);
  ASSERT_GT(holder, 0) << "the holder never took LAST.RAN";
  ASSERT_TRUE(wait_for_locks(lock_file(board), 1, 0));
  Logons waiters(board, outputs, 5);
  ASSERT_TRUE(wait_for_locks(lock_file(board), 1, 5)) << "the five never waited for it";
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  ASSERT_TRUE(waiters.wait());
  EXPECT_EQ(waiters.statuses(), std::vector<int>(5, 0));
  // Had the lock outlived its holder, each would have waited out the bound.
  EXPECT_LT(waiters.took(), kRewriteLockWait);
  // The holder never wrote: the five take positions 1 to 5, and the
  // rotation comes back to 1.
  std::map<int, int> shown;
  for (const auto& screens : waiters.screens()) {
    EXPECT_EQ(screens.size(), 1u);
    for (int k : screens) ++shown[k];
  }
  EXPECT_EQ(shown, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}})) << positions(waiters.screens());
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
}

TEST(RotationTurns, StuckHolderIsWaitedForOnlyUntilTheBound) {
  Board board;
  rotation_board(board, 5);
  const pid_t holder = stuck_holder(board);
  ASSERT_GT(holder, 0) << "the holder never took LAST.RAN";

  const auto started = Clock::now();
  auto next = start_lumen3(board, {}, in_c_locale(board));
  ASSERT_TRUE(wait_for_locks(lock_file(board), 1, 1)) << "the next logon never waited";
  ASSERT_TRUE(next->wait_until([&] { return next->output().find(screen_file(1)) != std::string::npos; }, seconds(30)))
      << next->screen();
  std::printf("[ turns ] the next logon showed its screen after %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  // It went on without its turn, as if alone.
  next->wait_for_input([&] { return next->output().find(screen_file(1)) != std::string::npos; });
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  next->send("\r");
  EXPECT_EQ(next->wait_exit(), 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A logon whose screen cannot be sent, because nobody reads its terminal.
std::unique_ptr<TerminalRun> stalled_caller(Board& board, std::vector<std::string> args = {}) {
  board.write("W1.ANS", screen_file(1) + std::string(1 << 20, '.'));
  return start_lumen3(board, std::move(args), in_c_locale(board));
}

// Whether every process of the session led by `pid` sleeps (here: in a
// write to a terminal nobody reads).
bool asleep(pid_t pid) { return session_asleep(pid); }

// The turn spans no caller I/O: while one caller's screen is stuck on a line
// nobody reads, the next logon takes the next position and ends.
TEST(RotationTurns, StalledCallerKeepsNobodyWaiting) {
  Board board, outputs;
  rotation_board(board, 5);
  auto stalled = stalled_caller(board);
  // Its position was taken and the next one written before the screen.
  ASSERT_TRUE(stalled->wait_until([&] { return board.read("LAST.RAN") == "2\r\n" && asleep(stalled->pid()); },
                                  seconds(10)));
  EXPECT_EQ(locks_on(lock_file(board)).held, 0) << "the turn is held while the screen goes out";

  Logons next(board, outputs, 3);
  ASSERT_TRUE(next.wait(seconds(30)));
  EXPECT_TRUE(stalled->running()) << "the stalled caller ended first";
  EXPECT_EQ(next.statuses(), std::vector<int>(3, 0));
  std::map<int, int> shown;
  for (const auto& screens : next.screens()) {
    for (int k : screens) ++shown[k];
  }
  EXPECT_EQ(shown, (std::map<int, int>{{2, 1}, {3, 1}, {4, 1}})) << positions(next.screens());
  EXPECT_EQ(board.read("LAST.RAN"), "5\r\n");
}

// Callers at a modem's speed, each logging on while the one before is still
// watching its screen: each sees the next screen.
TEST(RotationTurns, StaggeredPacedLogonsShowTheScreensInTurn) {
  Board board;
  rotation_board(board, 5);
  // About 2.5 s each at 2400 bps, longer than the bound of a wait for a turn.
  for (int k = 1; k <= 3; ++k) board.write("W" + std::to_string(k) + ".ANS", screen_file(k) + std::string(600, '.'));
  std::vector<std::unique_ptr<TerminalRun>> callers;
  for (int i = 0; i < 3; ++i) {
    callers.push_back(start_lumen3(board, {"--baud=2400"}, in_c_locale(board)));
    // The next one logs on once this one's screen has begun.
    TerminalRun& caller = *callers.back();
    ASSERT_TRUE(caller.wait_until([&] { return caller.output().find("<<W") != std::string::npos; }, seconds(10)))
        << caller.screen();
  }
  for (int i = 0; i < 3; ++i) {
    TerminalRun& caller = *callers[static_cast<std::size_t>(i)];
    ASSERT_TRUE(caller.wait_until([&] { return caller.output().ends_with(std::string(50, '.') + "\x1b[1;1H"); },
                                  seconds(20)))
        << caller.screen();
    EXPECT_EQ(screens_in(caller.output()), std::vector<int>{i + 1});
    caller.send("\r");
    EXPECT_EQ(caller.wait_exit(), 0);
  }
  EXPECT_EQ(board.read("LAST.RAN"), "4\r\n");
}

// A program ended before its screen has gone out leaves LAST.RAN as it was,
// however it ends, and nothing beside it but the lock file.
TEST(RotationTurns, EndedMidScreenLeavesThePositionAsItWas) {
  struct Case {
    const char* how;
    int signal;        // sent to it; 0: none
    bool hang_up;      // the line dropped
    const char* keys;  // typed
    bool paced;        // --baud: the screen is drawn slowly, its keys read meanwhile
    int status;
  };
  const Case cases[] = {
      {"caller hangs up", 0, true, "", false, 0},
      {"SIGHUP from the host", SIGHUP, false, "", false, 0},
      {"SIGTERM from the host", SIGTERM, false, "", false, 128 + SIGTERM},
      {"SIGINT", SIGINT, false, "", false, 128 + SIGINT},
      {"Ctrl-C typed", 0, false, "\x03", true, 128 + SIGINT},
      {"SIGTERM while paced", SIGTERM, false, "", true, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Board board;
    rotation_board(board, 5, "3");
    board.write("W3.ANS", screen_file(3) + std::string(c.paced ? 2000 : 1 << 20, '.'));
    ASSERT_EQ(::chmod((board.path() + "/LAST.RAN").c_str(), 0664), 0);  // the bits come back too
    std::vector<std::string> args;
    if (c.paced) args.push_back("--baud=2400");
    TerminalRun run(LUMEN3_PATH, args, in_c_locale(board));
    // Mid-screen: the next position is written, the screen still going out.
    if (c.paced) {
      ASSERT_TRUE(run.wait_until([&] { return run.output().find(screen_file(3)) != std::string::npos; }, seconds(10)));
    } else {
      ASSERT_TRUE(
          run.wait_until([&] { return board.read("LAST.RAN") == "4\r\n" && asleep(run.pid()); }, seconds(10)));
    }
    ASSERT_EQ(board.read("LAST.RAN"), "4\r\n");
    if (c.signal != 0) kill(run.pid(), c.signal);
    if (c.hang_up) run.hang_up();
    if (*c.keys != '\0') run.send(c.keys);
    EXPECT_EQ(run.wait_exit(seconds(10)), c.status);
    EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((board.path() + "/LAST.RAN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    std::vector<std::string> expected = {".LAST.RAN.lock", "LAST.RAN", "LUMEN-A.CFG"};
    for (int k = 1; k <= 5; ++k) expected.push_back("W" + std::to_string(k) + ".ANS");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(board.names(), expected);
  }
}

// Put back only while LAST.RAN holds what the ended logon wrote: a reset
// made meanwhile stays.
TEST(RotationTurns, EndedMidScreenKeepsWhatWasWrittenMeanwhile) {
  Board board;
  rotation_board(board, 5, "3");
  board.write("W3.ANS", screen_file(3) + std::string(1 << 20, '.'));
  auto stalled = stalled_caller(board);
  ASSERT_TRUE(stalled->wait_until([&] { return board.read("LAST.RAN") == "4\r\n" && asleep(stalled->pid()); },
                                  seconds(10)));
  // LUMSETUP's reset, as the file layer makes it: a new file renamed over it.
  board.write(".LAST.RAN.new", "4\r\n");
  ASSERT_EQ(std::rename((board.path() + "/.LAST.RAN.new").c_str(), (board.path() + "/LAST.RAN").c_str()), 0);
  kill(stalled->pid(), SIGTERM);
  EXPECT_EQ(stalled->wait_exit(seconds(10)), 128 + SIGTERM);
  EXPECT_EQ(board.read("LAST.RAN"), "4\r\n") << "another file, though its bytes are the same";
}

// Runs `body` in `dir`, the current directory the file layer works in.
template <typename F>
void in_directory(const std::string& dir, F body) {
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  body();
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// A whole round later the name holds the same bytes again, in a file the
// file system may well have given the stalled logon's inode number: still
// not the file it wrote, and nothing is put back.
TEST(RotationTurns, EndedMidScreenARoundLaterKeepsThePosition) {
  Board board;
  rotation_board(board, 5);
  auto stalled = stalled_caller(board);
  ASSERT_TRUE(stalled->wait_until([&] { return board.read("LAST.RAN") == "2\r\n" && asleep(stalled->pid()); },
                                  seconds(10)));
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 5; ++k) {
      const PipedResult logon = run_piped(LUMEN3_PATH, {}, in_c_locale(board), "\r");
      ASSERT_EQ(logon.status, 0) << logon.err;
    }
    ASSERT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
  kill(stalled->pid(), SIGTERM);
  EXPECT_EQ(stalled->wait_exit(seconds(10)), 128 + SIGTERM);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n") << "the position put back over ten logons' steps";
}

// The position is put back only under the turn: while another holds it the
// whole bound long, nothing is put back.
TEST(RotationTurns, EndedMidScreenPutsNothingBackWithoutTheTurn) {
  Board board;
  rotation_board(board, 5);
  auto stalled = stalled_caller(board);
  ASSERT_TRUE(stalled->wait_until([&] { return board.read("LAST.RAN") == "2\r\n" && asleep(stalled->pid()); },
                                  seconds(10)));
  std::optional<RewriteLock> other;
  in_directory(board.path(), [&] { other.emplace("LAST.RAN"); });
  ASSERT_TRUE(other->held());
  kill(stalled->pid(), SIGTERM);
  EXPECT_EQ(stalled->wait_exit(seconds(10)), 128 + SIGTERM);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n") << "put back while another held the turn";
  other.reset();
}

// Turns taken one after another keep a waiter waiting past the bound: it
// gives up only when no turn passes for that long. Here the holder rewrites
// LAST.RAN twice a second for three seconds before it lets go.
TEST(RotationTurns, WaiterBehindTurnsThatGoOnWaitsPastTheBound) {
  Board board;
  rotation_board(board, 5, "1");
  std::optional<RewriteLock> holder;
  in_directory(board.path(), [&] { holder.emplace("LAST.RAN"); });
  ASSERT_TRUE(holder->held());
  auto logon = start_lumen3(board, {}, in_c_locale(board));
  ASSERT_TRUE(wait_for_locks(lock_file(board), 1, 1)) << "the logon never waited";
  const auto rewrite = [&](const std::string& position) {
    board.write(".LAST.RAN.new", position + "\r\n");
    ASSERT_EQ(std::rename((board.path() + "/.LAST.RAN.new").c_str(), (board.path() + "/LAST.RAN").c_str()), 0);
  };
  for (int turn = 0; turn < 6; ++turn) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rewrite("2");
  }
  rewrite("3");
  holder.reset();
  ASSERT_TRUE(logon->wait_for_text(2, 1, screen_file(3))) << logon->screen();
  logon->send("\r");
  EXPECT_EQ(logon->wait_exit(), 0);
  EXPECT_EQ(board.read("LAST.RAN"), "4\r\n");
}

// LUMSETUP's reset takes the turn too: it waits for a logon's rewrite and
// then writes "1", instead of being overwritten by it.
TEST(RotationTurns, SetupResetWaitsForALogonsTurn) {
  Board board;
  rotation_board(board, 5, "3");
  std::optional<RewriteLock> logon;
  in_directory(board.path(), [&] { logon.emplace("LAST.RAN"); });
  ASSERT_TRUE(logon->held());
  auto run = start_at_main_menu(board);
  ASSERT_TRUE(type_until(*run, "1", "                Lumen Version 3.01 File Configuration Program")) << run->screen();
  run->send("1\rY\r");
  const std::string last_ran = board.path() + "/LAST.RAN";
  ASSERT_TRUE(wait_for_locks(lock_file(board), 1, 1)) << "the reset never waited\n" << run->screen();
  // The logon's rewrite, as the file layer makes it: a new file renamed over the old.
  board.write(".LAST.RAN.new", "4\r\n");
  ASSERT_EQ(std::rename((board.path() + "/.LAST.RAN.new").c_str(), last_ran.c_str()), 0);
  logon.reset();
  ASSERT_TRUE(run->wait_until([&] {
    return run->output().find(" Done Creating LAST.RAN, Press Enter to return to the menu.") != std::string::npos;
  })) << run->screen();
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

}  // namespace
}  // namespace lumen::test
