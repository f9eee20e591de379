// A turn at LAST.RAN taken but not yet used: the logon has written the next
// position and released the lock, and its screen is still going out. If the
// program ends before the screen has gone out (the caller hangs up, Ctrl-C,
// SIGINT, SIGHUP or SIGTERM, an idle caller let go, a crash), the old file is
// put back, so that the same screen comes at the next logon, as if the
// position had been written only after the screen. SIGKILL cannot be
// caught: a logon killed so keeps its step.
#pragma once

#include <string_view>

namespace lumen {

class RewriteLock;
struct FileIdentity;

class UnusedTurn {
 public:
  // Before the turn is taken: finds the file that a rewrite of the file
  // called `name` replaces, so that the turn itself looks nothing up.
  // Raises nothing; a file that cannot be found is not put back.
  explicit UnusedTurn(std::string_view name);
  // Not used: puts the old file back (give_back_unused_turn).
  ~UnusedTurn();
  UnusedTurn(const UnusedTurn&) = delete;
  UnusedTurn& operator=(const UnusedTurn&) = delete;

  // While `lock` is held, before the rewrite with `written` (the file's
  // whole new contents): keeps the file as it is now, to be put back.
  void taken(const RewriteLock& lock, std::string_view written) noexcept;
  // The rewrite was committed, putting the file `identity` in place; still
  // under the lock.
  void rewritten(const FileIdentity& identity) noexcept;
  // The screen went out, or the rewrite failed: nothing is to be put back.
  void used() noexcept;
};

// If a turn is taken and unused: takes the lock again (waiting at most
// kRewriteLockWait), and if the file still holds what this program wrote
// (the same file, the same bytes) puts the old contents back in its place,
// as an atomic rewrite does (owner, permission bits, synced, renamed over
// it). Does nothing otherwise, and nothing the second time. Only
// async-signal-safe system calls on storage set aside beforehand: signal
// handlers call it.
void give_back_unused_turn() noexcept;

}  // namespace lumen
