// The file layer on a real directory: case-insensitive names, DOS paths,
// checked and atomic writes, symbolic links, and the settings file's exact
// bytes. (The turn a rewrite takes is rewrite_lock_test's.)
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/magic.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/journal_probe.h"
#include "board/settings.h"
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
      // A date list saved by an editor: its last line is ended first, and the
      // marks, where reading stops, are cut off, so the entry can be read.
      {"a list without its last line end", "01-01-1990\r\nOLD.ANS", "01-01-1990\r\nOLD.ANS\r\nA\r\n"},
      {"a list and its mark", "01-01-1990\r\nOLD.ANS\r\n\x1a", "01-01-1990\r\nOLD.ANS\r\nA\r\n"},
      {"a list, unended, and marks", "01-01-1990\r\nOLD.ANS\x1a\x1a", "01-01-1990\r\nOLD.ANS\r\nA\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write("DATES.DEF", c.old_bytes);
    open("DATES.DEF", Mode::append, 1);
    write_line(1, "A");
    close(1);
    EXPECT_EQ(board.read("DATES.DEF"), c.after);
  }
  // No list yet: one is made.
  ASSERT_EQ(unlink("DATES.DEF"), 0);
  open("DATES.DEF", Mode::append, 1);
  write_line(1, "A");
  close(1);
  EXPECT_EQ(board.read("DATES.DEF"), "A\r\n");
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

// A rewrite opened ahead of its commit (LAST.RAN's is made ready before a
// logon waits for its turn) goes by the file as it is at close: one
// write-protected meanwhile stays, new permission bits are passed on, and
// one abandoned leaves the old file and nothing beside it.
TEST_F(InBoard, RewriteOpenedAheadGoesByTheFileAsItIsAtClose) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    bool commits;
    std::string after;
    mode_t mode;
  };
  const auto replace_with = [this](mode_t mode) {
    board.write(".other", "2\r\n");
    ASSERT_EQ(chmod(path_of(".other").c_str(), mode), 0);
    ASSERT_EQ(rename(path_of(".other").c_str(), path_of("LAST.RAN").c_str()), 0);
  };
  const std::vector<Case> cases = {
      {"nothing changed", [] {}, true, "5\r\n", 0644},
      {"write-protected", [this] { ASSERT_EQ(chmod(path_of("LAST.RAN").c_str(), 0444), 0); }, false, "4\r\n", 0444},
      {"other bits", [this] { ASSERT_EQ(chmod(path_of("LAST.RAN").c_str(), 0600), 0); }, true, "5\r\n", 0600},
      {"replaced by another rewrite", [&] { replace_with(0640); }, true, "5\r\n", 0640},
      {"removed", [this] { ASSERT_EQ(unlink(path_of("LAST.RAN").c_str()), 0); }, true, "5\r\n", 0644},
      {"abandoned", [] { abandon(1); }, false, "4\r\n", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write("LAST.RAN", "4\r\n");
    ASSERT_EQ(chmod(path_of("LAST.RAN").c_str(), 0644), 0);
    open("LAST.RAN", Mode::output, 1, Commit::atomic);
    c.meanwhile();
    if (c.commits) {
      write_line(1, "5");
      close(1);
    } else if (std::string(c.what) != "abandoned") {
      write_line(1, "5");
      try {
        close(1);
        ADD_FAILURE() << "committed";
      } catch (const FileError& error) {
        EXPECT_EQ(error.reason, "access denied");
      }
    }
    EXPECT_EQ(board.read("LAST.RAN"), c.after);
    struct stat st {};
    ASSERT_EQ(stat(path_of("LAST.RAN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(board.names(), std::vector<std::string>{"LAST.RAN"});
    ASSERT_EQ(chmod(path_of("LAST.RAN").c_str(), 0644), 0);
  }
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

// Whether the file system holding `path` has a journal, from the journals
// the kernel lists in /proc/fs/jbd2 ("vda-8": the device, the journal's
// inode): a look of the tests' own, apart from the file layer's.
bool journaled(const std::string& path) {
  struct statfs fs {};
  struct stat st {};
  if (statfs(path.c_str(), &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC || stat(path.c_str(), &st) != 0) return false;
  char target[PATH_MAX];
  const std::string block = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  const ssize_t length = readlink(block.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const std::string device = std::string(target).substr(std::string(target).rfind('/') + 1) + "-";
  bool found = false;
  if (DIR* dir = opendir("/proc/fs/jbd2")) {
    while (const dirent* entry = readdir(dir)) found = found || std::string(entry->d_name).starts_with(device);
    closedir(dir);
  }
  return found;
}

// A replaced file is synced before its rename except where an ext3 or ext4
// journal writes its data first; ext2, and the ext family made without a
// journal, share ext4's magic number and are synced, as is any file system
// whose journal the kernel does not confirm.
TEST(ReplaceNeedsSync, UnlessAJournalIsKnown) {
  constexpr long kTmpfs = TMPFS_MAGIC, kXfs = XFS_SUPER_MAGIC, kExt = EXT4_SUPER_MAGIC;
  const struct {
    const char* what;
    long magic;
    std::optional<std::string_view> journal_task;
    bool sync;
  } cases[] = {
      {"ext4 with its journal thread", kExt, "1234\n", false},
      {"ext4 whose journal thread is outside the pid namespace", kExt, "0\n", false},
      {"ext2, or ext4 made without a journal", kExt, "<none>\n", true},
      {"the ext family, nothing known", kExt, std::nullopt, true},
      {"the ext family, an empty answer", kExt, "", true},
      {"tmpfs", kTmpfs, std::nullopt, true},
      {"xfs", kXfs, "1234\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_needs_sync(c.magic, c.journal_task), c.sync) << c.what;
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
      // A file replaced is synced unless a journal orders the rename after
      // its data: then the failing fsync is never called.
      {"fsync of a file replaced", SYS_fsync, EIO, "4\r\n", journaled(".") ? "" : "device I/O error"},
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
    const std::string outcome(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (c.reason.empty()) {
      EXPECT_EQ(outcome, "no error");
      EXPECT_EQ(board.read("LAST.RAN"), "5\r\n");
      ASSERT_EQ(unlink("LAST.RAN"), 0);
      continue;
    }
    EXPECT_EQ(outcome, "LAST.RAN: " + c.reason);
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
