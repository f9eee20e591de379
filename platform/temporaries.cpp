#include "platform/temporaries.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumen {
namespace {

// The temporary file of each rewrite in progress, kept in plain storage so
// that a signal handler can remove it without allocating.
struct PendingTemp {
  char path[PATH_MAX];
  volatile std::sig_atomic_t set;
};
PendingTemp g_pending[kTemporarySlots];

void note_pending(int slot, const std::string& path) {
  if (path.size() >= sizeof g_pending[slot].path) return;
  std::memcpy(g_pending[slot].path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_release);
  g_pending[slot].set = 1;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t handled;
  sigfillset(&handled);
  ::sigprocmask(SIG_BLOCK, &handled, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool unnamed_temporaries() {
#if defined(LUMEN_BENCH_NAMED_TEMPORARIES)
  // bench/run builds a reference program with this set, to measure what an
  // unnamed temporary file costs a logon.
  return false;
#else
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
#endif
}

int make_named_temporary(const std::string& prefix, int slot, std::string& path) {
  std::string temp = prefix + "XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  // A signal that arrives while the file is being created is held until its
  // name is noted, so the handler can remove it.
  int fd;
  int error = 0;
  {
    const SignalsHeld held;
    fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      error = errno;
    } else {
      note_pending(slot, pattern.data());
    }
  }
  if (fd < 0) {
    errno = error;
    return -1;
  }
  path = pattern.data();
  return fd;
}

int name_unnamed_temporary(int fd, const std::string& prefix, int slot, std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  for (int tries = 0; tries < 100; ++tries) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // splitmix64 over the time, the pid and the tries so far
    std::uint64_t x = state += 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(now.tv_nsec) +
                                (static_cast<std::uint64_t>(::getpid()) << 32);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    std::string temp = prefix;
    for (int i = 0; i < 6; ++i, x /= 62) temp += kLetters[x % 62];
    int error = 0;
    {
      const SignalsHeld held;  // the name is noted before a handler may look
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        note_pending(slot, temp);
      } else {
        error = errno;
      }
    }
    if (error == 0) {
      path = temp;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int name_unnamed_temporary_as(int fd, const std::string& path, int slot, std::string& named) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < 2; ++tries) {
    int error = 0;
    {
      const SignalsHeld held;  // the name is noted before a handler may look
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        note_pending(slot, path);
      } else {
        error = errno;
      }
    }
    if (error == 0) {
      named = path;
      return 0;
    }
    // Left by a program killed between its naming and its rename: no
    // program reads it, and only the turn's holder names it.
    if (error != EEXIST || ::unlink(path.c_str()) != 0) return error;
  }
  return EEXIST;
}

void clear_temporary(int slot) { g_pending[slot].set = 0; }

void remove_unfinished_rewrites() noexcept {
  for (PendingTemp& pending : g_pending) {
    if (pending.set) ::unlink(pending.path);
  }
}

}  // namespace lumen
