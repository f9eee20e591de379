// The file layer on a real directory: case-insensitive names, DOS paths,
// checked and atomic writes, symbolic links, the rewrite lock, and the
// settings file's exact bytes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/dos_path.h"
#include "common/files.h"
#include "common/rewrite_lock.h"
#include "common/settings.h"
#include "tests/support/board.h"

namespace lumen {
namespace {

// Runs each test inside a fresh board directory.
class InBoard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(board.path().c_str()), 0); }
  void TearDown() override {
    // Whatever a test left open is closed, so that the next one starts with
    // every file number free.
    for (int number = 1; number <= 16; ++number) {
      try {
        close(number);
      } catch (const FileError&) {
      }
    }
    ASSERT_EQ(chdir("/"), 0);
  }
  std::string path_of(const std::string& name) const { return board.path() + "/" + name; }
  test::Board board;
};

TEST_F(InBoard, NamesMatchWithoutRegardToCase) {
  board.write("w1.ans", "lower");
  board.write("W2.ANS", "upper");
  EXPECT_EQ(find_entry("", "W1.ANS"), "w1.ans");
  EXPECT_EQ(find_entry("", "w2.AnS"), "W2.ANS");
  EXPECT_EQ(find_entry("", "W3.ANS"), std::nullopt);
}

TEST_F(InBoard, ExactNameWinsThenFirstInByteOrder) {
  board.write("Last.Ran", "b");
  board.write("LAST.RAN", "a");
  board.write("last.ran", "c");
  EXPECT_EQ(find_entry("", "last.ran"), "last.ran");
  EXPECT_EQ(find_entry("", "LAST.ran"), "LAST.RAN");  // "LAST.RAN" < "Last.Ran" < "last.ran"
}

TEST_F(InBoard, DosPathsResolveComponentByComponent) {
  ASSERT_EQ(mkdir("Text", 0755), 0);
  board.write("Text/w7.ans", "seven");
  const std::string root = board.path();  // absolute: /tmp/lumen-board-...
  std::string dos_root = root;
  for (char& c : dos_root) c = c == '/' ? '\\' : c;
  struct Case {
    std::string path;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"TEXT\\W7.ANS", "Text/w7.ans"},
      {"text/W7.ans", "Text/w7.ans"},
      {"TEXT\\\\W7.ANS", "Text/w7.ans"},
      {"C:" + dos_root + "\\TEXT\\W7.ANS", root + "/Text/w7.ans"},
      {dos_root + "\\text\\w7.ans", root + "/Text/w7.ans"},
      {"TEXTW7.ANS", std::nullopt},
      {"TEXT\\W8.ANS", std::nullopt},
      {"NOWHERE\\W7.ANS", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_dos_path(c.path), c.found) << c.path;
}

TEST_F(InBoard, OutputCreatesWithTheNameAsSpeltAndAppendAdds) {
  open("last.ran", Mode::output, 1);
  write_line(1, "1");
  close(1);
  EXPECT_EQ(board.read("last.ran"), "1\r\n");
  open("LAST.RAN", Mode::append, 2);  // the existing file, whatever its case
  write_line(2, "2");
  close(2);
  EXPECT_EQ(board.read("last.ran"), "1\r\n2\r\n");
  EXPECT_EQ(board.names(), std::vector<std::string>{"last.ran"});
  open("last.ran", Mode::output, 1);
  close(1);
  EXPECT_EQ(board.read("last.ran"), "");
}

TEST_F(InBoard, AppendContinuesAnOldFileLineForLine) {
  const std::string long_line(10000, 'x');
  struct Case {
    const char* what;
    std::string old_bytes;
    std::string after;
  };
  const Case cases[] = {
      {"ended lines", "X\r\n", "X\r\nA\r\n"},
      {"LF-only lines", "X\n", "X\nA\r\n"},
      {"a CR alone ends a line", "X\r", "X\rA\r\n"},
      {"no last line end", "X", "X\r\nA\r\n"},
      {"end-of-file mark", "X\r\n\x1a", "X\r\nA\r\n"},
      {"marks after an unended line", "X\x1a\x1a", "X\r\nA\r\n"},
      {"only marks", "\x1a\x1a", "A\r\n"},
      {"empty", "", "A\r\n"},
      {"marks longer than a read", long_line + std::string(5000, '\x1a'), long_line + "\r\nA\r\n"},
      {"a mark inside stays", "X\x1aY\r\n", "X\x1aY\r\nA\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write("DATES.DEF", c.old_bytes);
    open("DATES.DEF", Mode::append, 1);
    write_line(1, "A");
    close(1);
    EXPECT_EQ(board.read("DATES.DEF"), c.after);
  }
  // Nothing is touched until a line is written.
  board.write("DATES.DEF", "X\x1a");
  open("DATES.DEF", Mode::append, 1);
  close(1);
  EXPECT_EQ(board.read("DATES.DEF"), "X\x1a");
}

TEST_F(InBoard, MissingInputRaisesFileNotFound) {
  try {
    open("DATES.DEF", Mode::input, 1);
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.file, "DATES.DEF");
    EXPECT_EQ(error.reason, "file not found");
  }
}

TEST_F(InBoard, AtomicRewriteKeepsNamePermissionsAndLeavesNoTemporary) {
  board.write("last.ran", "4\r\n");
  ASSERT_EQ(chmod(path_of("last.ran").c_str(), 0640), 0);
  open("LAST.RAN", Mode::output, 1, Commit::atomic);
  write_line(1, "5");
  EXPECT_EQ(board.read("last.ran"), "4\r\n") << "replaced before close";
  close(1);
  EXPECT_EQ(board.read("last.ran"), "5\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path_of("last.ran").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(find_entry("", "LAST.RAN"), "last.ran");
  EXPECT_EQ(board.names(), std::vector<std::string>{"last.ran"});
}

// Root, say the operator, rewrites a file that the board's own user owns.
TEST_F(InBoard, AtomicRewriteByRootKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  board.write("LAST.RAN", "4\r\n");
  ASSERT_EQ(chown(path_of("LAST.RAN").c_str(), 12345, 23456), 0);
  open("LAST.RAN", Mode::output, 1, Commit::atomic);
  write_line(1, "5");
  close(1);
  struct stat st {};
  ASSERT_EQ(stat(path_of("LAST.RAN").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(board.read("LAST.RAN"), "5\r\n");
}

TEST_F(InBoard, WriteProtectedFileStaysAndRaises) {
  board.write("LAST.RAN", "3\r\n");
  ASSERT_EQ(chmod(path_of("LAST.RAN").c_str(), 0444), 0);
  for (Commit commit : {Commit::atomic, Commit::direct}) {
    EXPECT_THROW(open("LAST.RAN", Mode::output, 1, commit), FileError);
  }
  EXPECT_THROW(open("LAST.RAN", Mode::append, 1), FileError);
  EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
}

TEST_F(InBoard, DirectoryWhereTheFileShouldBeRaises) {
  ASSERT_EQ(mkdir("LUMEN-A.CFG", 0755), 0);
  EXPECT_THROW(open("LUMEN-a.cfg", Mode::output, 1, Commit::atomic), FileError);
  EXPECT_THROW(open("LUMEN-a.cfg", Mode::output, 1), FileError);
  EXPECT_THROW(open("LUMEN-a.cfg", Mode::input, 1), FileError);
}

TEST_F(InBoard, ReadingPastTheEndLeavesTheFileOpenUntilClosedOrReopened) {
  board.write("DATES.DEF", "01-21-1993\r\n");
  open("DATES.DEF", Mode::input, 1);
  read_item(1);
  EXPECT_THROW(read_item(1), FileError);
  EXPECT_THROW(read_item(1), FileError);  // still open, still at its end
  open("DATES.DEF", Mode::input, 1);      // a stale number is released on open
  EXPECT_EQ(read_item(1), "01-21-1993");
  close(1);
  close(1);  // closing what is not open does nothing
  EXPECT_THROW(read_item(1), FileError);
}

std::string link_of(const std::string& path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "(not a link)" : std::string(target, static_cast<std::size_t>(n));
}

// A rewrite through symbolic links replaces the file at the end of the chain,
// a relative link read from its own directory, and keeps every link.
TEST_F(InBoard, AtomicRewriteFollowsLinksAndKeepsThem) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(mkdir("data", 0755), 0);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link, target
    std::string file;                                        // where the contents land
    std::string old_bytes;                                   // "" for none
  };
  const Case cases[] = {
      {"one link", {{"LAST.RAN", "data/last.ran"}}, "data/last.ran", "4\r\n"},
      {"a chain, relative to each link", {{"LAST.RAN", "sub/hop"}, {"sub/hop", "../data/last.ran"}}, "data/last.ran",
       "4\r\n"},
      {"an absolute link", {{"LAST.RAN", board.path() + "/data/last.ran"}}, "data/last.ran", "4\r\n"},
      {"a link to a file not made yet", {{"LAST.RAN", "data/new.ran"}}, "data/new.ran", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [link, target] : c.links) ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    if (!c.old_bytes.empty()) {
      board.write(c.file, c.old_bytes);
      ASSERT_EQ(chmod(path_of(c.file).c_str(), 0604), 0);
    }
    open("LAST.RAN", Mode::output, 1, Commit::atomic);
    write_line(1, "5");
    close(1);
    EXPECT_EQ(board.read(c.file), "5\r\n");
    for (const auto& [link, target] : c.links) EXPECT_EQ(link_of(link), target);
    if (!c.old_bytes.empty()) {
      struct stat st {};
      ASSERT_EQ(stat(path_of(c.file).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0604u) << "the old file's permission bits";
    }
    const std::string base = c.file.substr(c.file.find('/') + 1);
    EXPECT_EQ(test::Board::names_in(path_of("data")), std::vector<std::string>{base}) << "no temporary file left";
    for (const auto& [link, target] : c.links) ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(unlink(path_of(c.file).c_str()), 0);
  }
  // A loop of links names no file.
  ASSERT_EQ(symlink("LAST.RAN", "LAST.RAN"), 0);
  try {
    open("LAST.RAN", Mode::output, 1, Commit::atomic);
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.reason, std::strerror(ELOOP));
  }
  EXPECT_EQ(test::Board::names_in(board.path()), (std::vector<std::string>{"LAST.RAN", "data", "sub"}));
}

// In a child process: from now on the system call `number` fails with `error`.
bool fail_system_call(long number, int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A rewrite whose permission bits cannot be set, or whose data cannot be
// synced, fails with its own reason and leaves the old file (or none) as it
// was, with no temporary file behind. The failures are made real in a child
// process by a seccomp filter.
TEST_F(InBoard, RewriteFailsWhenPermissionsOrSyncFail) {
  struct Case {
    const char* what;
    long system_call;
    int error;
    std::string old_bytes;  // "" for no old file: a new file is always synced
    std::string reason;
  };
  const Case cases[] = {
      {"fchmod", SYS_fchmod, EPERM, "4\r\n", "cannot set permissions"},
      {"fsync", SYS_fsync, EIO, "", "device I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.old_bytes.empty()) board.write("LAST.RAN", c.old_bytes);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
      std::string outcome = "no error";
      if (!fail_system_call(c.system_call, c.error)) {
        outcome = "no seccomp";
      } else {
        try {
          open("LAST.RAN", Mode::output, 1, Commit::atomic);
          write_line(1, "5");
          close(1);
        } catch (const FileError& error) {
          outcome = error.file + ": " + error.reason;
        }
      }
      (void)!write(report[1], outcome.data(), outcome.size());
      _exit(0);
    }
    ::close(report[1]);
    char buffer[256];
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    ::close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "LAST.RAN: " + c.reason);
    if (c.old_bytes.empty()) {
      EXPECT_FALSE(board.exists("LAST.RAN"));
      EXPECT_EQ(test::Board::names_in(board.path()), std::vector<std::string>{});
    } else {
      EXPECT_EQ(board.read("LAST.RAN"), c.old_bytes);
      EXPECT_EQ(test::Board::names_in(board.path()), std::vector<std::string>{"LAST.RAN"});
      ASSERT_EQ(unlink("LAST.RAN"), 0);
    }
  }
}

// In a child process: from now on open() with O_TMPFILE is refused, as a
// file system without unnamed files (NFS) refuses it.
bool refuse_unnamed_files() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(SYS_openat), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, static_cast<std::uint32_t>(O_TMPFILE & ~O_DIRECTORY), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A rewrite killed (SIGKILL) after its data is written and before its
// commit leaves nothing where the file system gives unnamed files; where it
// refuses them the rewrite still works, through a named temporary file, which
// a kill then leaves.
TEST_F(InBoard, RewriteKilledBeforeItsCommitLeavesNothingWhereUnnamedFilesAreGiven) {
  struct Case {
    const char* what;
    bool unnamed_refused;
    bool killed;
    std::size_t names_left;  // in the board, LAST.RAN included
    std::string after;
  };
  const Case cases[] = {
      {"unnamed, killed", false, true, 1, "4\r\n"},
      {"unnamed, committed", false, false, 1, "5\r\n"},
      {"refused, killed", true, true, 2, "4\r\n"},
      {"refused, committed", true, false, 1, "5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write("LAST.RAN", "4\r\n");
    const pid_t child = fork();
    if (child == 0) {
      if (c.unnamed_refused && !refuse_unnamed_files()) _exit(3);
      try {
        open("LAST.RAN", Mode::output, 1, Commit::atomic);
        write_line(1, "5");
        if (c.killed) raise(SIGKILL);
        close(1);
      } catch (const FileError&) {
        _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(board.read("LAST.RAN"), c.after);
    const std::vector<std::string> names = test::Board::names_in(board.path());
    EXPECT_EQ(names.size(), c.names_left);
    for (const std::string& name : names) {
      EXPECT_TRUE(name == "LAST.RAN" || (name.starts_with(".LAST.RAN.") && name.size() == 16)) << name;
      if (name != "LAST.RAN") {
        ASSERT_EQ(unlink(name.c_str()), 0);
      }
    }
  }
}

TEST_F(InBoard, RewriteLockIsTakenOnlyOnARegularFile) {
  EXPECT_FALSE(RewriteLock("LAST.RAN").held()) << "no file";
  ASSERT_EQ(mkdir("LAST.RAN", 0755), 0);
  EXPECT_FALSE(RewriteLock("LAST.RAN").held()) << "a directory";
  ASSERT_EQ(rmdir("LAST.RAN"), 0);
  board.write("last.ran", "1\r\n");
  EXPECT_TRUE(RewriteLock("LAST.RAN").held()) << "found without regard to case";
  EXPECT_EQ(board.read("last.ran"), "1\r\n") << "taking it changes nothing";
  EXPECT_EQ(test::Board::names_in(board.path()), (std::vector<std::string>{".last.ran.lock", "last.ran"}))
      << "nothing is left behind but the lock file";
  EXPECT_EQ(board.read(".last.ran.lock"), "");
}

// The lock file takes the state file's permission bits whatever the umask,
// so that the board's other programs may lock it too; beside a
// write-protected state file none is made.
TEST_F(InBoard, LockFileTakesTheStateFilesPermissions) {
  board.write("LAST.RAN", "1\r\n");
  ASSERT_EQ(chmod("LAST.RAN", 0660), 0);
  const mode_t mask = umask(077);
  {
    const RewriteLock turn("LAST.RAN");
    EXPECT_TRUE(turn.held());
    EXPECT_EQ(turn.locked_path(), ".LAST.RAN.lock");
  }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(".LAST.RAN.lock", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_size, 0);

  ASSERT_EQ(unlink(".LAST.RAN.lock"), 0);
  ASSERT_EQ(chmod("LAST.RAN", 0444), 0);
  {
    // Only root may open it for writing, and then locks the file itself.
    const RewriteLock turn("LAST.RAN");
    EXPECT_TRUE(!turn.held() || turn.locked_the_file_itself());
  }
  EXPECT_EQ(test::Board::names_in(board.path()), std::vector<std::string>{"LAST.RAN"}) << "no lock file made";
}

// In a child process: reports on `pipe_end` ('y') once it holds the turn,
// then holds it until a byte comes on `release_end`.
pid_t turn_taker(int pipe_end, int release_end) {
  const pid_t child = fork();
  if (child == 0) {
    const RewriteLock turn("LAST.RAN");
    const char held = turn.held() ? 'y' : 'n';
    (void)!write(pipe_end, &held, 1);
    char byte;
    (void)!read(release_end, &byte, 1);
    _exit(0);
  }
  return child;
}

// Whether a byte comes on `fd` within `ms`.
bool byte_within(int fd, int ms, char* byte) {
  struct pollfd p {fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1 && read(fd, byte, 1) == 1;
}

// A lock file deleted while a turn is held: the next program makes a new
// one, and a program that waited on the deleted one sees that the name
// names another file once it holds the old one, and queues for the new one.
TEST_F(InBoard, LockFileDeletedWhileHeldIsMadeAgainAndWaitersMoveToIt) {
  board.write("LAST.RAN", "1\r\n");
  int first_held[2], first_release[2], waiter_held[2], waiter_release[2];
  ASSERT_EQ(pipe(first_held), 0);
  ASSERT_EQ(pipe(first_release), 0);
  ASSERT_EQ(pipe(waiter_held), 0);
  ASSERT_EQ(pipe(waiter_release), 0);
  const pid_t first = turn_taker(first_held[1], first_release[0]);
  char byte = 0;
  ASSERT_TRUE(byte_within(first_held[0], 5000, &byte));
  ASSERT_EQ(byte, 'y');
  const pid_t waiter = turn_taker(waiter_held[1], waiter_release[0]);
  EXPECT_FALSE(byte_within(waiter_held[0], 200, &byte)) << "the waiter took a held turn";

  ASSERT_EQ(unlink(".LAST.RAN.lock"), 0);
  std::optional<RewriteLock> next;
  next.emplace("LAST.RAN");
  EXPECT_TRUE(next->held()) << "a new lock file, held at once";
  EXPECT_TRUE(board.exists(".LAST.RAN.lock"));

  (void)!write(first_release[1], "x", 1);  // the first gives its turn up
  EXPECT_FALSE(byte_within(waiter_held[0], 200, &byte)) << "the waiter took the deleted file's turn";
  next.reset();
  ASSERT_TRUE(byte_within(waiter_held[0], 5000, &byte));
  EXPECT_EQ(byte, 'y');
  (void)!write(waiter_release[1], "x", 1);
  for (const pid_t pid : {first, waiter}) waitpid(pid, nullptr, 0);
  for (const int fd : {first_held[0], first_held[1], first_release[0], first_release[1], waiter_held[0],
                       waiter_held[1], waiter_release[0], waiter_release[1]}) {
    ::close(fd);
  }
}

// The lock is held by an open file description: a second one in the same
// process waits for it like another program would.
TEST_F(InBoard, RewriteLockWaitsOutTheBoundThenGoesOn) {
  board.write("LAST.RAN", "1\r\n");
  const RewriteLock first("LAST.RAN");
  ASSERT_TRUE(first.held());
  const auto start = std::chrono::steady_clock::now();
  const RewriteLock second("LAST.RAN");
  EXPECT_FALSE(second.held());
  EXPECT_GE(std::chrono::steady_clock::now() - start, kRewriteLockWait - std::chrono::milliseconds(100));
}

// Where no lock file can be had the state file itself is locked. A holder
// replaces the file (as a rewrite does) and then gives its turn up: the
// waiter, woken on the old file, sees the new one by its name and takes
// that.
TEST_F(InBoard, RewriteLockFollowsTheFileThatReplacedTheOneWaitedFor) {
  board.write("LAST.RAN", "1\r\n");
  ASSERT_EQ(mkdir(".LAST.RAN.lock", 0755), 0);  // in the lock file's way
  int taken[2];
  ASSERT_EQ(pipe(taken), 0);
  const pid_t child = fork();
  if (child == 0) {
    const RewriteLock holder("LAST.RAN");
    const char held = holder.held() && holder.locked_the_file_itself() ? 'y' : 'n';
    (void)!write(taken[1], &held, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int fd = ::open(".new", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool replaced = fd >= 0 && write(fd, "2\r\n", 3) == 3 && ::close(fd) == 0 && rename(".new", "LAST.RAN") == 0;
    _exit(replaced ? 0 : 1);  // the turn is given up as the holder ends
  }
  char held = 0;
  ASSERT_EQ(read(taken[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  struct stat old_file {};
  ASSERT_EQ(stat("LAST.RAN", &old_file), 0);
  const RewriteLock waiter("LAST.RAN");
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(waiter.held());
  struct stat now {};
  ASSERT_EQ(stat("LAST.RAN", &now), 0);
  EXPECT_NE(now.st_ino, old_file.st_ino);
  // Its lock is on the new file: another description cannot lock it now.
  const int other = ::open("LAST.RAN", O_RDWR);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  EXPECT_EQ(fcntl(other, F_OFD_SETLK, &whole), -1);
  ::close(other);
}

const std::string kTrailer =
    " \r\n" + std::string(72, '\xdf') + "\r\n" +
    "                Lumen Version 3.01 Configuration File.\r\n" +
    "     Lumen is made by Vireo Software for bulletin board sysops.\r\n" +
    "     Home board: Vireo BBS - where Lumen is made and tested.\r\n" +
    "     This file is written by LUMSETUP; edit it there.\r\n" + std::string(72, '\xdc') + "\r\n";

TEST_F(InBoard, SettingsWrittenWithTrailerAndReadBack) {
  const Settings written{" Y", "yes", "C:\\BBS\\LUMEN\\TEXT\\", "7", "Vireo, the BBS"};
  write_settings(written, "LUMEN-a.cfg");
  EXPECT_EQ(board.read("LUMEN-a.cfg"),
            " Y\r\nyes\r\nC:\\BBS\\LUMEN\\TEXT\\\r\n7\r\nVireo, the BBS\r\n" + kTrailer);
  Settings read;
  read_settings(read, "LUMEN-A.CFG");
  EXPECT_EQ(read.ask_first, "Y");
  EXPECT_EQ(read.special_dates, "yes");
  EXPECT_EQ(read.screen_path, "C:\\BBS\\LUMEN\\TEXT\\");
  EXPECT_EQ(read.screen_count, "7");
  EXPECT_EQ(read.board_name, "Vireo");  // a comma ends the last value
}

TEST_F(InBoard, EmptySettingsWriteEmptyLines) {
  write_settings(Settings{}, "LUMEN-a.cfg");
  EXPECT_EQ(board.read("LUMEN-a.cfg"), "\r\n\r\n\r\n\r\n\r\n" + kTrailer);
  Settings read{"x", "x", "x", "x", "x"};
  read_settings(read, "LUMEN-a.cfg");
  EXPECT_EQ(read.ask_first + read.special_dates + read.screen_path + read.screen_count +
                read.board_name,
            "");
}

TEST_F(InBoard, ShortSettingsKeepWhatWasReadAndRaise) {
  board.write("LUMEN-A.CFG", "Y\r\n   \r\nPATH\\\r\n10\r\n");
  Settings read{"", "", "", "", "old name"};
  EXPECT_THROW(read_settings(read, "LUMEN-a.cfg"), FileError);
  EXPECT_EQ(read.ask_first, "Y");
  EXPECT_EQ(read.special_dates, "");
  EXPECT_EQ(read.screen_path, "PATH\\");
  EXPECT_EQ(read.screen_count, "10");
  EXPECT_EQ(read.board_name, "old name");
  write_settings(read, "LUMEN-a.cfg");  // the file was released: a save still works
  EXPECT_EQ(board.read("LUMEN-A.CFG").substr(0, 26), "Y\r\n\r\nPATH\\\r\n10\r\nold name\r\n");
}

}  // namespace
}  // namespace lumen
