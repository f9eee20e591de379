// Turns at a state file that is read and then replaced as a whole (LAST.RAN,
// rewritten by every logon): programs started at the same moment on several
// nodes take it one after another, so each reads what the one before it
// wrote and no step of the rotation is lost.
#pragma once

#include <chrono>
#include <string_view>

namespace lumen {

// How long a program waits while another holds the file and the file does
// not change. A logon holds it while its screen is sent, which a slow or
// stalled link can make take any time; past this the waiting logon goes on
// without its turn, uncoordinated, rather than keep its caller waiting.
inline constexpr std::chrono::seconds kRewriteLockWait{2};

// What is locked is the file itself: an advisory write lock over all of it,
// of the open-file-description kind (fcntl F_OFD_SETLKW). The kernel drops
// it when its holder dies, however it dies, and nothing is left behind for
// the operator to clean up. Record locks (fcntl) are what NFS's lock manager
// serves, so they hold in a board directory shared over NFS, where flock()
// is only emulated; and unlike a classic POSIX record lock, which closing any
// descriptor of the file drops, it survives the file layer opening and
// closing the same file to read it.
//
// A rewrite replaces the file by rename, so the lock on the old file protects
// nothing once that file is gone: once the lock is held, the name is looked
// up again, and if it names another file by now (the one the previous holder
// put there) that file is locked instead. A waiting program looks at the name
// every 50 ms, and the wait of kRewriteLockWait starts again whenever the
// file has been replaced, so it runs out only when one holder keeps the file
// that long.
//
// No lock is taken, and the step runs as it always did, when the file is
// missing or not a regular file, when it may not be opened for writing (a
// write-protected LAST.RAN, whose rewrite fails anyway), when the file system
// has no locks, and when the wait runs out.
class RewriteLock {
 public:
  // Takes the turn at the file called `name` (found as open() finds it),
  // waiting for it as told above.
  explicit RewriteLock(std::string_view name);
  ~RewriteLock();  // gives the turn up
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;

  // Whether the turn was had.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace lumen
