// The turn a rewrite of a state file takes, in-process and in child
// processes on a real directory: the lock file beside the state file, its
// permission bits, a lock file deleted while held, the bound of a wait, and
// the state file itself locked where no lock file can be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/rewrite_lock.h"
#include "tests/support/board.h"

namespace lumen {
namespace {

// Runs each test inside a fresh board directory.
class InBoard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(board.path().c_str()), 0); }
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }
  test::Board board;
};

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

}  // namespace
}  // namespace lumen
