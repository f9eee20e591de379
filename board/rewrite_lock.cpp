#include "board/rewrite_lock.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "platform/atomic_rewrite.h"
#include "platform/file_error.h"
#include "platform/name_lookup.h"
#include "platform/regular_files.h"
#include "platform/wait_timer.h"

namespace lumen {
namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_held_here = 0;

#if defined(LUMEN_BENCH_HOLD_PROBE)
// bench/run builds a reference program with this set: each turn held is
// reported on stderr as "held <nanoseconds>", to measure how long a turn
// keeps the others waiting.
// The time runs to the moment before the turn is given up, so that a
// program held up after giving it up is not counted.
Clock::time_point g_taken;
long long g_held_ns = 0;
void note_taken() { g_taken = Clock::now(); }
void note_giving_up() {
  g_held_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - g_taken).count();
}
void report_held() {
  const std::string line = "held " + std::to_string(g_held_ns) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}
#else
void note_taken() {}
void note_giving_up() {}
void report_held() {}
#endif

// Whether `path` still names the file `held` (an fstat of the descriptor locked).
bool names(const std::string& path, const struct stat& held) {
  struct stat by_name {};
  return ::stat(path.c_str(), &by_name) == 0 && by_name.st_dev == held.st_dev && by_name.st_ino == held.st_ino;
}

// fcntl on a write lock over the whole file; 0 or the errno.
int lock_whole(int fd, int command, short type = F_WRLCK) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however long the file grows
  return ::fcntl(fd, command, &whole) == 0 ? 0 : errno;
}

// A turn lasts some hundred microseconds. A waiter first tries again
// straight away for a small part of that, giving the processor up in between
// (to the holder, among others): one that is running takes a turn given up
// at once, without waiting to be woken. Then it sleeps in the kernel's
// queue for the lock, woken when the turn is given up.
constexpr std::chrono::microseconds kTryingFor{50};

// A wait whose end nothing could bring (no timer to be had) tries this often.
constexpr std::chrono::milliseconds kPollPause{1};

// While it exists, a wait for the lock ends with EINTR once the deadline
// has come, and not before.
class Deadline {
 public:
  explicit Deadline(Clock::time_point at) : armed_(interrupt_waits_from(at)) {}
  // The deadline moved on to `at`.
  void extend(Clock::time_point at) {
    if (armed_) armed_ = interrupt_waits_from(at);
  }
  ~Deadline() {
    if (armed_ && !stop_interrupting_waits()) {
      // Nothing more can be done: the program's own waits take EINTR as a
      // wait to go on with, or (a caller's input) as a time-out seen early.
    }
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool armed() const { return armed_; }

 private:
  bool armed_;
};

// What a rewrite of the state file changes: the file the name gives, and
// when it was put there.
struct Mark {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec changed {};
  bool operator==(const Mark& other) const {
    return dev == other.dev && ino == other.ino && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

Mark mark_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_ctim};
}

// Locks the file open on `fd`, waiting while another holds it. The wait
// runs out at `deadline` unless `watched` (the state file) was rewritten
// since the wait began or last ran on: then turns are being taken, one
// after another, and the wait goes on for as long again. So a program
// gives up only when one holder keeps its turn that long, however many
// wait before it.
bool lock_by(int fd, Clock::time_point deadline, const std::string& watched) {
  int error = lock_whole(fd, F_OFD_SETLK);
  const Clock::time_point trying_until = Clock::now() + kTryingFor;
  while (error == EAGAIN || error == EACCES) {
    const Clock::time_point now = Clock::now();
    if (now >= trying_until || now >= deadline) break;
    ::sched_yield();
    error = lock_whole(fd, F_OFD_SETLK);
  }
  if (error == 0) return true;
  if (error != EAGAIN && error != EACCES) return false;  // no locks here
  Mark seen = mark_of(watched);
  Deadline timer(deadline);
  for (;;) {
    error = lock_whole(fd, timer.armed() ? F_OFD_SETLKW : F_OFD_SETLK);
    if (error == 0) return true;
    if (error != EINTR && error != EAGAIN && error != EACCES) return false;
    if (Clock::now() >= deadline) {
      const Mark now = mark_of(watched);
      if (now == seen) return false;
      seen = now;
      deadline = Clock::now() + kRewriteLockWait;
      timer.extend(deadline);
    }
    if (!timer.armed()) std::this_thread::sleep_for(kPollPause);
  }
}

// The lock file beside `target`, opened for writing, or -1. It is created
// only beside a file that may be written, so that it never stands
// write-protected in the way once the file may be written again.
int open_lock_file(const std::string& lock, const std::string& target, const struct stat& target_st,
                   struct stat& st) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(lock.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && !write_protected(target)) {
    const mode_t mode = target_st.st_mode & 0666;
    fd = ::open(lock.c_str(), kFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      // Made by root (LUMSETUP run as root), it still belongs to the door's
      // user; and the umask must not take away what the state file allows.
      if (::fchown(fd, target_st.st_uid, target_st.st_gid) != 0) {
        // Not permitted: the file belongs to its creator, who owns the state file too.
      }
      if (::fchmod(fd, mode) != 0) {
        // Kept with the umask's bits: others fall back to the state file itself.
      }
    } else if (errno == EEXIST) {
      fd = ::open(lock.c_str(), kFlags);  // another program made it a moment ago
    }
  }
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

bool rewrite_lock_held_here() noexcept { return g_held_here != 0; }

RewriteLock::RewriteLock(std::string_view name) {
#if defined(LUMEN_BENCH_NO_LOCK)
  // bench/run builds a reference program with this set, to measure what the
  // lock costs a logon.
  (void)name;
  return;
#endif
  std::string target;
  try {
    if (!find_entry("", name)) return;
    target = rewrite_target(name);
  } catch (const FileError&) {
    return;  // a link that leads nowhere: the rewrite fails anyway
  }
  // Opened only if it is a regular file: opening some devices does things.
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const Clock::time_point deadline = Clock::now() + kRewriteLockWait;

  const auto slash = target.rfind('/');
  const std::string lock = slash == std::string::npos ? "." + target + ".lock"
                                                      : target.substr(0, slash + 1) + "." +
                                                            target.substr(slash + 1) + ".lock";
  // A lock file deleted while it was waited for is made again; a few times
  // in a row means someone keeps deleting it.
  for (int tries = 0; tries < 3; ++tries) {
    struct stat locked {};
    const int fd = open_lock_file(lock, target, st, locked);
    if (fd < 0) break;
    if (!lock_by(fd, deadline, target)) {
      ::close(fd);
      return;
    }
    if (names(lock, locked)) {
      fd_ = fd;
      path_ = lock;
      g_held_here = 1;
      note_taken();
      return;
    }
    ::close(fd);
  }

  // No lock file: the state file itself, followed from file to file as
  // each rewrite replaces it.
  for (;;) {
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // A write lock needs a descriptor open for writing.
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return;
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || !lock_by(fd, deadline, target)) {
      ::close(fd);
      return;
    }
    if (names(target, locked)) {
      fd_ = fd;
      path_ = target;
      on_file_itself_ = true;
      g_held_here = 1;
      note_taken();
      return;
    }
    ::close(fd);  // someone finished a turn: the file that replaced it is next
  }
}

void RewriteLock::release() noexcept {
  if (fd_ < 0) return;
  // Unlocked before the close: closing the last descriptor of a file that a
  // rewrite replaced frees it, which takes a while and needs no turn.
  note_giving_up();
  // No longer held here before it is given up: a signal between the two
  // must not take the turn for still held and put a position back unlocked.
  g_held_here = 0;
  lock_whole(fd_, F_OFD_SETLK, F_UNLCK);
  report_held();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace lumen
