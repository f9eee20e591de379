#include "board/unused_turn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/atomic_rewrite.h"
#include "board/rewrite_lock.h"

namespace lumen {
namespace {

// Everything the give-back needs, in plain storage: it runs in signal
// handlers, where nothing may be allocated.
struct GiveBack {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t rewritten = 0;  // the new file's identity is known
  int old_fd = -1;  // the file as it was: open, it outlives its replacement
  // The file this program put in place, kept open while the turn is unused:
  // so long as it is open its inode number cannot be given to another file,
  // which on ext4 a later rewrite would otherwise get at once.
  int new_fd = -1;
  char target[PATH_MAX] = {};  // the file the rewrite replaces
  char dir[PATH_MAX] = {};     // its directory, "." for the current one
  char temp_prefix[PATH_MAX] = {};  // where a temporary name begins: DIR/.NAME.
  char lock[PATH_MAX] = {};    // what the turn's lock was on; "" for none
  bool lock_is_target = false;
  char written[32] = {};
  std::size_t written_size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};
GiveBack g_back;

// Room to copy the old file through, and to read the present one.
char g_buffer[4096];

bool copy_into(char (&to)[PATH_MAX], const std::string& from) {
  if (from.size() >= sizeof to || from.find('\0') != std::string::npos) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

std::size_t length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// `text`, then the decimal digits of `n`, into `out` (PATH_MAX long).
void with_number(char* out, const char* text, unsigned long n) {
  std::size_t at = length(text);
  std::memcpy(out, text, at);
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out[at++] = digits[--count];
  out[at] = '\0';
}

long long now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int lock_whole(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

bool same_file(const char* path, int fd) {
  struct stat by_name {}, open_one {};
  return ::stat(path, &by_name) == 0 && ::fstat(fd, &open_one) == 0 && by_name.st_dev == open_one.st_dev &&
         by_name.st_ino == open_one.st_ino;
}

// The turn's lock once more, or -1. Tried every millisecond rather than
// waited for: a blocking wait would need a timer, and the turns of others
// last well under a millisecond.
int lock_again() {
  if (g_back.lock[0] == '\0' || rewrite_lock_held_here()) return -1;
  const long long deadline = now_ms() + 1000LL * kRewriteLockWait.count();
  for (;;) {
    const int fd = ::open(g_back.lock, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    for (;;) {
      const int error = lock_whole(fd, F_WRLCK);
      if (error == 0) break;
      if ((error != EAGAIN && error != EACCES) || now_ms() >= deadline) {
        ::close(fd);
        return -1;
      }
      ::poll(nullptr, 0, 1);
    }
    // The file itself is replaced by every rewrite: the lock must be on the
    // one the name gives now. The lock file stays.
    if (!g_back.lock_is_target || same_file(g_back.lock, fd)) return fd;
    ::close(fd);
  }
}

// Whether the file still holds what this program wrote.
bool still_ours() {
  struct stat st {};
  if (::stat(g_back.target, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (g_back.rewritten && (g_back.new_fd < 0 || st.st_dev != g_back.dev || st.st_ino != g_back.ino)) return false;
  if (static_cast<std::size_t>(st.st_size) != g_back.written_size) return false;
  const int fd = ::open(g_back.target, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  std::size_t have = 0;
  while (have < g_back.written_size + 1) {
    const ssize_t n = ::read(fd, g_buffer + have, sizeof g_buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return have == g_back.written_size && std::memcmp(g_buffer, g_back.written, have) == 0;
}

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Names the temporary file beside the target with the fixed name a rewrite
// under the turn gives it (".NAME.new": the turn is held, so no other
// program names one meanwhile), a file left there by a program killed
// before its rename removed first: linked in when it has no name yet
// (`unnamed_fd`), created by name otherwise. Returns the descriptor of a
// created one, or -1; `name` holds the name.
int make_temporary(char (&name)[PATH_MAX], int unnamed_fd) {
  char self[PATH_MAX];
  if (unnamed_fd >= 0) with_number(self, "/proc/self/fd/", static_cast<unsigned long>(unnamed_fd));
  const std::size_t prefix = length(g_back.temp_prefix);
  name[0] = '\0';
  if (prefix + kFixedTemporarySuffix.size() + 1 > sizeof name) return -1;
  std::memcpy(name, g_back.temp_prefix, prefix);
  std::memcpy(name + prefix, kFixedTemporarySuffix.data(), kFixedTemporarySuffix.size());
  name[prefix + kFixedTemporarySuffix.size()] = '\0';
  for (int tries = 0; tries < 2; ++tries) {
    if (unnamed_fd >= 0) {
      if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return unnamed_fd;
    } else {
      const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd >= 0) return fd;
    }
    if (errno != EEXIST || ::unlink(name) != 0) break;
  }
  name[0] = '\0';  // no name was made: none is to be removed
  return -1;
}

// The old contents back in the target's place, as an atomic rewrite puts
// them: a new file beside it, with the old one's owner and permission bits,
// synced, renamed over it.
void put_back() {
  struct stat old {};
  if (::fstat(g_back.old_fd, &old) != 0) return;
  // An unnamed file is named through /proc/self/fd, which a chroot may lack.
  int fd = ::access("/proc/self/fd", F_OK) == 0 ? ::open(g_back.dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  const bool unnamed = fd >= 0;
  char name[PATH_MAX];
  name[0] = '\0';
  if (!unnamed && (fd = make_temporary(name, -1)) < 0) return;
  bool whole = true;
  for (off_t at = 0; whole;) {
    const ssize_t n = ::pread(g_back.old_fd, g_buffer, sizeof g_buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    whole = write_all(fd, g_buffer, static_cast<std::size_t>(n));
    at += n;
  }
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not permitted: the file belongs to this program's user, as a rewrite's does.
  }
  whole = whole && ::fchmod(fd, old.st_mode & 07777) == 0 && ::fsync(fd) == 0;
  if (whole && unnamed) whole = make_temporary(name, fd) >= 0;
  whole = ::close(fd) == 0 && whole;
  if (name[0] == '\0') return;
  if (!whole || ::rename(name, g_back.target) != 0) ::unlink(name);
}

void disarm() noexcept {
  g_back.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (g_back.old_fd >= 0) ::close(g_back.old_fd);
  g_back.old_fd = -1;
  if (g_back.new_fd >= 0) ::close(g_back.new_fd);
  g_back.new_fd = -1;
}

}  // namespace

UnusedTurn::UnusedTurn(std::string_view name) {
  disarm();
  g_back.rewritten = 0;
  g_back.target[0] = '\0';
  try {
    const std::string target = rewrite_target(name);
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos
                                   ? "." + target + "."
                                   : dir + "." + target.substr(slash + 1) + ".";
    if (!copy_into(g_back.target, target) || !copy_into(g_back.dir, dir) || !copy_into(g_back.temp_prefix, prefix)) {
      g_back.target[0] = '\0';
    }
  } catch (const std::exception&) {
    // No file to put back: the rewrite fails as well.
  }
}

void UnusedTurn::taken(const RewriteLock& lock, std::string_view written) noexcept {
  // Without the turn (no locks here, or the wait ran out) nothing is put
  // back: a position put back uncoordinated could undo another logon's.
  if (!lock.held() || g_back.target[0] == '\0' || written.size() > sizeof g_back.written) return;
  const std::string& locked = lock.locked_path();
  if (locked.size() >= sizeof g_back.lock || locked.find('\0') != std::string::npos) return;
  std::memcpy(g_back.lock, locked.c_str(), locked.size() + 1);
  g_back.lock_is_target = lock.locked_the_file_itself();
  std::memcpy(g_back.written, written.data(), written.size());
  g_back.written_size = written.size();
  g_back.old_fd = ::open(g_back.target, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (g_back.old_fd < 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_back.armed = 1;
}

UnusedTurn::~UnusedTurn() { give_back_unused_turn(); }

void UnusedTurn::rewritten(const FileIdentity& identity) noexcept {
  if (!g_back.armed) return;
  g_back.dev = identity.device;
  g_back.ino = identity.inode;
  const int fd = ::open(g_back.target, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != identity.device || st.st_ino != identity.inode)) {
    ::close(fd);  // not the file put in place: nothing will be put back
  } else if (fd >= 0) {
    g_back.new_fd = fd;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_back.rewritten = 1;
}

// The old file's descriptor is closed here, after the lock was released:
// its last close frees the replaced file, which takes a while.
void UnusedTurn::used() noexcept { disarm(); }

void give_back_unused_turn() noexcept {
  if (!g_back.armed) return;
  // Every signal waits meanwhile, so that a second one cannot end the
  // program halfway; its handler runs afterwards and finds nothing to do.
  sigset_t all, previous;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &previous);
  if (g_back.armed) {
    g_back.armed = 0;
    const int lock_fd = lock_again();
    // Only under the turn: taken again here, or still held by this program
    // (a signal in the middle of the turn itself).
    if ((lock_fd >= 0 || rewrite_lock_held_here()) && still_ours()) put_back();
    if (lock_fd >= 0) ::close(lock_fd);
    disarm();
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace lumen
