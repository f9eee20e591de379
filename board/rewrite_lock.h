// Turns at a state file that is read and then replaced as a whole (LAST.RAN,
// rewritten by every logon): programs started at the same moment on several
// nodes take it one after another, so each reads what the one before it
// wrote and no step of the rotation is lost.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace lumen {

// How long a program waits for its turn while no turn passes. A turn spans
// only the read and the rewrite (never a caller's screen), so it lasts well
// under a millisecond; the bound is for a holder stuck in I/O (a board on NFS
// whose server went away). It starts again whenever the state file was
// rewritten meanwhile, so many logons at once, on a slow machine, all still
// take their turns. Past it the waiting program goes on without its turn,
// uncoordinated, rather than keep its caller waiting.
inline constexpr std::chrono::seconds kRewriteLockWait{2};

// What is locked is a lock file beside the state file (".LAST.RAN.lock" for
// LAST.RAN, beside the file a symbolic link names): an empty file created
// once, with the state file's owner (where the creator may give it) and
// permission bits, and never replaced or removed. Its lock is an advisory
// write lock over all of it, of the open-file-description kind (fcntl
// F_OFD_SETLKW). Waiters queue on that one file, so a turn given up wakes only
// the next waiter. A waiter that finds the lock taken first tries again for
// about 50 us, yielding the processor between tries (a turn lasts about a
// tenth of a millisecond, and a program already running takes a free lock
// sooner than a sleeping one is woken), then sleeps in the lock's queue; the
// bound on that sleep is a timer of the terminal unit's, whose signal only
// ends the wait. The kernel drops the lock when its holder dies, however it
// dies. Record locks (fcntl) are what NFS's lock manager serves, so they hold
// in a board directory shared over NFS, where flock() is only emulated. The
// lock file is no state: it may be deleted while no logon runs, and one
// deleted while a turn is held is created afresh by the next program (which
// looks, once it holds the lock, that the name still names the file it
// locked).
//
// Where the lock file cannot be opened for writing (a directory the program
// may not write in), the state file itself is locked instead. A rewrite
// replaces that file by rename, so once the lock is held the name is looked
// up again, and if it names another file by now (the one the previous holder
// put there) that file is locked instead.
//
// No lock is taken, and the step runs as it always did, when the file is
// missing or not a regular file, when neither the lock file nor the state file
// may be opened for writing (a write-protected LAST.RAN, whose rewrite fails
// anyway), when the file system has no locks, and when the wait runs out.
class RewriteLock {
 public:
  // Takes the turn at the file called `name` (found as open() finds it),
  // waiting for it as told above.
  explicit RewriteLock(std::string_view name);
  ~RewriteLock() { release(); }
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;

  // Whether the turn was had.
  bool held() const { return fd_ >= 0; }

  // Gives the turn up now; the destructor does so otherwise.
  void release() noexcept;

  // What was locked: the lock file, or the state file itself; empty when
  // no lock was had.
  const std::string& locked_path() const { return path_; }
  bool locked_the_file_itself() const { return on_file_itself_; }

 private:
  int fd_ = -1;
  std::string path_;
  bool on_file_itself_ = false;
};

// Whether a RewriteLock of this program holds its turn at this moment. Safe
// in a signal handler.
bool rewrite_lock_held_here() noexcept;

}  // namespace lumen
