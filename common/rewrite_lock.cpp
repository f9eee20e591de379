#include "common/rewrite_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/files.h"

namespace lumen {
namespace {

using Clock = std::chrono::steady_clock;

constexpr suseconds_t kLookMicroseconds = 50000;

extern "C" void on_look(int) {}

// While it exists, SIGALRM comes every 50 ms and ends a blocking wait for the
// lock with EINTR, so that the waiter looks at the time and at the name. The
// signal repeats, so one that comes just before the wait begins only puts
// the look off to the next.
class LookTimer {
 public:
  LookTimer() {
    struct sigaction look {};
    look.sa_handler = on_look;
    sigemptyset(&look.sa_mask);
    look.sa_flags = 0;  // no SA_RESTART: the wait must end
    ::sigaction(SIGALRM, &look, &saved_action_);
    const struct itimerval every{{0, kLookMicroseconds}, {0, kLookMicroseconds}};
    ::setitimer(ITIMER_REAL, &every, &saved_timer_);
  }
  ~LookTimer() {
    // The timer goes first: a signal still pending is taken by on_look.
    ::setitimer(ITIMER_REAL, &saved_timer_, nullptr);
    ::sigaction(SIGALRM, &saved_action_, nullptr);
  }
  LookTimer(const LookTimer&) = delete;
  LookTimer& operator=(const LookTimer&) = delete;

 private:
  struct sigaction saved_action_ {};
  struct itimerval saved_timer_ {};
};

// Whether `path` still names the file open on `fd`.
bool names(const std::string& path, int fd) {
  struct stat by_name {}, held {};
  return ::stat(path.c_str(), &by_name) == 0 && ::fstat(fd, &held) == 0 && by_name.st_dev == held.st_dev &&
         by_name.st_ino == held.st_ino;
}

// fcntl on a write lock over the whole file; 0 or the errno.
int lock_whole(int fd, int command) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however long the file grows
  return ::fcntl(fd, command, &whole) == 0 ? 0 : errno;
}

enum class Outcome { held, replaced, none };

// Locks the file open on `fd`, waiting while another holds it.
Outcome lock_or_wait(int fd, const std::string& path, Clock::time_point deadline,
                     std::optional<LookTimer>& timer) {
  for (int error = lock_whole(fd, F_OFD_SETLK);; error = lock_whole(fd, F_OFD_SETLKW)) {
    if (error == 0) return Outcome::held;
    if (error != EAGAIN && error != EACCES && error != EINTR) return Outcome::none;  // no locks here
    if (!names(path, fd)) return Outcome::replaced;
    if (Clock::now() >= deadline) return Outcome::none;
    if (!timer) timer.emplace();
  }
}

}  // namespace

RewriteLock::RewriteLock(std::string_view name) {
#if defined(LUMEN_BENCH_NO_LOCK)
  // bench/run builds a reference program with this set, to measure what the
  // lock costs a logon.
  (void)name;
  return;
#endif
  const std::optional<std::string> path = find_entry("", name);
  if (!path) return;
  std::optional<LookTimer> timer;
  Clock::time_point deadline = Clock::now() + kRewriteLockWait;
  for (;;) {
    // Opened only if it is a regular file: opening some devices does things.
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // A write lock needs a descriptor open for writing.
    const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    Outcome outcome = lock_or_wait(fd, *path, deadline, timer);
    if (outcome == Outcome::held && !names(*path, fd)) outcome = Outcome::replaced;
    if (outcome == Outcome::held) {
      fd_ = fd;
      return;
    }
    ::close(fd);
    if (outcome == Outcome::none) return;
    // Someone finished a turn: the wait for the next one starts afresh.
    deadline = Clock::now() + kRewriteLockWait;
  }
}

RewriteLock::~RewriteLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lumen
