#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace lumen {
namespace {

constexpr int kFileNumbers = 16;
constexpr std::size_t kChunk = 1 << 16;
constexpr char kEndOfFile = 0x1a;

struct OpenFile {
  std::string name;  // as the program spelt it, for error lines
  Mode mode = Mode::input;
  int fd = -1;
  std::unique_ptr<ItemReader> reader;
  std::string final_path;  // an atomic rewrite: renamed here on close
  std::string temp_path;   // its temporary file's name, once it has one
  bool unnamed = false;    // the temporary file has no name until close
  bool replaces = false;  // an atomic rewrite of a file that exists
  bool ext_journal = false;  // the temporary file is on the ext family, with a journal the kernel confirms
  struct stat replaced {};   // the file an atomic rewrite replaces, as it was at open
  struct stat written {};    // the temporary file
  bool end_unchecked = false;  // append: the old end is looked at before the first write
};

std::array<std::unique_ptr<OpenFile>, kFileNumbers + 1>& files() {
  static std::array<std::unique_ptr<OpenFile>, kFileNumbers + 1> table;
  return table;
}

// The temporary file of each rewrite in progress, kept in plain storage so
// that a signal handler can remove it without allocating.
struct PendingTemp {
  char path[PATH_MAX];
  volatile std::sig_atomic_t set;
};
PendingTemp g_pending[kFileNumbers + 1];

void note_pending(int number, const std::string& path) {
  if (path.size() >= sizeof g_pending[number].path) return;
  std::memcpy(g_pending[number].path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_release);
  g_pending[number].set = 1;
}

// Called once the temporary file is renamed or removed; a signal that comes
// just before this only finds the path gone.
void clear_pending(int number) { g_pending[number].set = 0; }

// Holds the signals whose handlers remove a pending temporary file while a
// temporary file gets its name and the name is noted.
class SignalsHeld {
 public:
  SignalsHeld() {
    // Every signal that can be held: each of those that end the program
    // removes the pending temporary first, so none may come before its
    // name is noted.
    sigset_t handled;
    sigfillset(&handled);
    ::sigprocmask(SIG_BLOCK, &handled, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// An unnamed temporary file (O_TMPFILE) is named through /proc/self/fd,
// which a chroot may lack.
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

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string reason_of(int error) {
  switch (error) {
    case ENOENT: return "file not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return "access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "disk full";
    case EIO: return "device I/O error";
    default: return std::strerror(error);
  }
}

OpenFile& open_file(int number, std::string_view what) {
  if (number < 1 || number > kFileNumbers || !files()[number]) {
    throw FileError(std::string(what), "bad file number " + std::to_string(number));
  }
  return *files()[number];
}

void write_all(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(file.name, reason_of(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Before the first line appended: steps back from the last byte over DOS
// end-of-file marks, a chunk at a time (only the end is read, however long
// the file), cuts them off, and returns the line end the old last line lacks.
std::string_view continue_old_end(const OpenFile& file) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || st.st_size == 0) return {};
  const off_t size = st.st_size;
  off_t end = size;
  char last = '\n';
  char chunk[4096];
  while (end > 0) {
    const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof chunk));
    const ssize_t n = ::pread(file.fd, chunk, static_cast<std::size_t>(end - from), from);
    if (n != end - from) return {};  // unreadable: continued as it stands
    off_t kept = n;
    while (kept > 0 && chunk[kept - 1] == kEndOfFile) --kept;
    end = from + kept;
    if (kept > 0) {
      last = chunk[kept - 1];
      break;
    }
  }
  // If cutting fails the marks stay; the lines are still written.
  if (end < size && ::ftruncate(file.fd, end) != 0) end = size;
  // A CR alone ends a line for every reader, so only a text ending in
  // neither CR nor LF lacks its line end.
  return end > 0 && last != '\n' && last != '\r' ? "\r\n" : "";
}

// Drops a handle without raising; an unfinished atomic rewrite is discarded.
void discard(int number) noexcept {
  auto& slot = files()[number];
  if (!slot) return;
  if (slot->fd >= 0) ::close(slot->fd);
  if (!slot->temp_path.empty()) ::unlink(slot->temp_path.c_str());
  clear_pending(number);
  slot.reset();
}

// Refuses to write over a file that is write-protected. Root may write any
// file, but a cleared write bit still means "do not change this", as the DOS
// read-only attribute did. Nor is anything but a regular file written over:
// a rewrite would put a file in place of a FIFO or a device.
void check_writable(const std::string& path, const struct stat& st, std::string_view name) {
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) {
    throw FileError(std::string(name), "access denied");
  }
  if (!S_ISREG(st.st_mode)) throw FileError(std::string(name), std::string(kNotRegular));
}

void check_writable(const std::string& path, std::string_view name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) check_writable(path, st, name);
}

// Why a file of this type is not opened, or "" for a regular file.
std::string_view refusal(mode_t type) {
  if (S_ISREG(type)) return {};
  return S_ISDIR(type) ? "access denied" : kNotRegular;
}

// The file a rewrite of `path` must replace: a symbolic link is followed,
// link by link, to the file it names (which need not exist yet), a relative
// link being read from the link's own directory, as the kernel reads it.
std::string follow_links(std::string path, std::string_view name) {
  // The kernel's own limit on links in one lookup.
  constexpr int kMaxLinks = 40;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) throw FileError(std::string(name), reason_of(errno));
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) {
      throw FileError(std::string(name), reason_of(n == 0 ? ENOENT : ENAMETOOLONG));
    }
    const std::string_view link(target, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    path = link.front() == '/' || slash == std::string::npos
               ? std::string(link)
               : path.substr(0, slash + 1) + std::string(link);
  }
  throw FileError(std::string(name), reason_of(ELOOP));
}

// The kernel's word on whether the ext2/ext3/ext4 file system holding `fd`
// has a journal: /sys/fs/ext4/DEVICE/journal_task, found through the
// device's entry in /sys/dev/block. nullopt when it cannot be read (no
// /sys in a chroot, an ext3 mounted by its own old driver). A handful of
// system calls; the mount options in /proc/self/mountinfo take about 45 us
// to read, a twentieth of a whole logon, so they are not read.
std::optional<std::string> journal_task_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const std::string block = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                            std::to_string(minor(st.st_dev));
  char target[PATH_MAX];
  const ssize_t length = ::readlink(block.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  const std::string_view link(target, static_cast<std::size_t>(length));
  const std::string device(link.substr(link.rfind('/') + 1));
  const int task = ::open(("/sys/fs/ext4/" + device + "/journal_task").c_str(), O_RDONLY | O_CLOEXEC);
  if (task < 0) return std::nullopt;
  char text[64];
  const ssize_t n = ::read(task, text, sizeof text);
  ::close(task);
  if (n < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(n));
}

#if defined(LUMEN_BENCH_SYNC)
// bench/run builds reference programs with this set (0 never, 1 always), to
// measure what the sync costs a logon.
bool needs_sync(const OpenFile&) { return LUMEN_BENCH_SYNC; }
#else
// When a rewrite syncs: see Commit in files.h. Whether the file system
// has a journal is found when the rewrite is opened, before any turn.
bool needs_sync(const OpenFile& file) { return !file.replaces || !file.ext_journal; }
#endif

bool same_owner_and_bits(const struct stat& a, const struct stat& b) {
  return a.st_uid == b.st_uid && a.st_gid == b.st_gid && (a.st_mode & 07777) == (b.st_mode & 07777);
}

// Just before the rename: the file to be replaced may have changed since
// the rewrite was opened (LAST.RAN's is opened before its turn is taken,
// and the turn may be waited for). A file write-protected meanwhile is not
// replaced; one given another owner or other permission bits passes them
// on; one made or removed meanwhile is synced as a new file. The old stat
// is kept when nothing changed, so the usual case costs one stat.
void recheck_before_rename(OpenFile& file) {
  struct stat now {};
  if (::stat(file.final_path.c_str(), &now) != 0) {
    file.replaces = false;
    return;
  }
  if (file.replaces && same_owner_and_bits(now, file.replaced) && S_ISREG(now.st_mode)) return;
  check_writable(file.final_path, now, file.name);
  if (::fchown(file.fd, now.st_uid, now.st_gid) != 0) {
    // Not permitted: the new file belongs to the writer, as any it creates.
  }
  if (::fchmod(file.fd, now.st_mode & 07777) != 0) throw FileError(file.name, "cannot set permissions");
  file.replaces = true;
  file.replaced = now;
}

void open_atomic(OpenFile& file, int number, const std::string& found, std::string_view name) {
  const std::string path = follow_links(found, name);
  struct stat st {};
  mode_t permissions = 0666;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    check_writable(path, st, name);
    permissions = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    permissions &= ~mask;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A file with no name leaves nothing behind, whatever kills the program
  // before close() names it for the rename.
  int fd = unnamed_temporaries() ? ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  const bool unnamed = fd >= 0;
  std::string named;
  if (!unnamed) {
    // Refused by the file system (NFS, for one): a named temporary file.
    std::string temp = dir + "." + base + ".XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    // A signal that arrives while the file is being created is held until its
    // name is noted, so the handler can remove it.
    const SignalsHeld held;
    fd = ::mkstemp(pattern.data());
    const int error = errno;
    if (fd < 0) throw FileError(std::string(name), reason_of(error));
    note_pending(number, pattern.data());
    named = pattern.data();
  }
  const auto fail = [&](std::string why) {
    ::close(fd);
    if (!named.empty()) ::unlink(named.c_str());
    clear_pending(number);
    throw FileError(std::string(name), std::move(why));
  };
  // The file keeps its owner where the writer may give it (root may), so
  // a board's programs running as another user can still rewrite it.
  if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not permitted: the new file belongs to the writer, as any it creates.
  }
  // Without its permission bits the new file would keep mkstemp's 0600, and
  // the board's other programs could lose their access to it.
  if (::fchmod(fd, permissions) != 0) fail("cannot set permissions");
  if (::fstat(fd, &file.written) != 0) fail(reason_of(errno));
  struct statfs fs {};
  if (::fstatfs(fd, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC) {
    const std::optional<std::string> task = journal_task_of(fd);
    file.ext_journal = !replace_needs_sync(fs.f_type, task ? std::optional<std::string_view>(*task) : std::nullopt);
  }
  file.fd = fd;
  file.temp_path = named;
  file.unnamed = unnamed;
  file.final_path = path;
  file.replaces = exists;
  file.replaced = st;
}

// Gives the unnamed temporary file of a rewrite a name beside the file it
// replaces, ".NAME.XXXXXX", for the rename; 0 or the errno.
int name_unnamed(OpenFile& file, int number) {
  const auto slash = file.final_path.rfind('/');
  const std::string prefix = slash == std::string::npos
                                 ? "." + file.final_path + "."
                                 : file.final_path.substr(0, slash + 1) + "." + file.final_path.substr(slash + 1) + ".";
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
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
        note_pending(number, temp);
      } else {
        error = errno;
      }
    }
    if (error == 0) {
      file.temp_path = temp;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace

bool replace_needs_sync(long magic, std::optional<std::string_view> journal_task) {
  // journal_task holds the journal thread's process id ("0" where that
  // thread is outside this process's view), or "<none>" with no journal.
  const bool journal = journal_task && !journal_task->empty() && (*journal_task)[0] >= '0' &&
                       (*journal_task)[0] <= '9';
  return magic != EXT4_SUPER_MAGIC || !journal;
}

FileError::FileError(std::string file_name, std::string why)
    : std::runtime_error(file_name + ": " + why), file(std::move(file_name)), reason(std::move(why)) {}

bool write_protected(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string error_reason(int error) { return reason_of(error); }

int open_regular(const std::string& path, int flags, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !refusal(st.st_mode).empty()) {
    why = refusal(st.st_mode);
    return -1;
  }
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    why = reason_of(errno);
    return -1;
  }
  // What counts is what was opened: the name may lead elsewhere by now.
  if (::fstat(fd, &st) != 0) {
    why = reason_of(errno);
    ::close(fd);
    return -1;
  }
  if (!refusal(st.st_mode).empty()) {
    why = refusal(st.st_mode);
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
    why = reason_of(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> find_entry(const std::string& dir, std::string_view name) {
  // No file name holds a NUL byte; the system would read the name only up to it.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string exact = join(dir, name);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view candidate(entry->d_name);
    if (equal_ignoring_case(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(d);
  if (!best) return std::nullopt;
  return join(dir, *best);
}

std::string rewrite_target(std::string_view name) {
  return follow_links(find_entry("", name).value_or(std::string(name)), name);
}

void open(std::string_view name, Mode mode, int number, Commit commit) {
  if (number < 1 || number > kFileNumbers) {
    throw FileError(std::string(name), "bad file number " + std::to_string(number));
  }
  // A file left open when an error moved control elsewhere is released here.
  discard(number);
  auto file = std::make_unique<OpenFile>();
  file->name = std::string(name);
  file->mode = mode;
  const std::string path = find_entry("", name).value_or(std::string(name));
  switch (mode) {
    case Mode::input: {
      std::string why;
      const int fd = open_regular(path, O_RDONLY, why);
      if (fd < 0) throw FileError(file->name, why);
      file->fd = fd;
      file->reader = std::make_unique<ItemReader>(fd);
      break;
    }
    case Mode::output:
      if (commit == Commit::atomic) {
        open_atomic(*file, number, path, name);
        break;
      }
      [[fallthrough]];
    case Mode::append: {
      check_writable(path, name);
      const int flags = O_CREAT | (mode == Mode::append ? O_APPEND : O_TRUNC);
      // Append reads the old end too; a file that may be written but not
      // read is still continued, only without that look.
      std::string why;
      int fd = mode == Mode::append ? open_regular(path, O_RDWR | flags, why) : -1;
      if (fd < 0) fd = open_regular(path, O_WRONLY | flags, why);
      if (fd < 0) throw FileError(file->name, why);
      file->fd = fd;
      file->end_unchecked = mode == Mode::append;
      break;
    }
  }
  files()[number] = std::move(file);
}

std::string read_item(int number) {
  OpenFile& file = open_file(number, "file");
  if (file.mode != Mode::input) throw FileError(file.name, "bad file mode");
  if (auto item = file.reader->next()) return std::move(*item);
  if (file.reader->error() != 0) throw FileError(file.name, reason_of(file.reader->error()));
  throw FileError(file.name, "input past end of file");
}

void write_line(int number, std::string_view text) {
  OpenFile& file = open_file(number, "file");
  if (file.mode == Mode::input) throw FileError(file.name, "bad file mode");
  std::string line;
  if (file.end_unchecked) {
    file.end_unchecked = false;
    line = continue_old_end(file);
  }
  line.append(text);
  line += "\r\n";
  try {
    write_all(file, line);
  } catch (const FileError&) {
    // A rewrite that cannot be finished must never replace the old file.
    if (!file.final_path.empty()) discard(number);
    throw;
  }
}

void close(int number) {
  if (number < 1 || number > kFileNumbers || !files()[number]) return;
  std::unique_ptr<OpenFile> file = std::move(files()[number]);
  const auto fail = [&](int error) {
    if (!file->temp_path.empty()) ::unlink(file->temp_path.c_str());
    clear_pending(number);
    throw FileError(file->name, reason_of(error));
  };
  if (file->fd >= 0 && !file->final_path.empty()) {
    try {
      recheck_before_rename(*file);
    } catch (const FileError&) {
      ::close(file->fd);
      if (!file->temp_path.empty()) ::unlink(file->temp_path.c_str());
      clear_pending(number);
      throw;
    }
    if (needs_sync(*file) && ::fsync(file->fd) != 0) {
      const int error = errno;
      ::close(file->fd);
      file->fd = -1;
      fail(error);
    }
  }
  if (file->fd >= 0 && file->unnamed) {
    if (const int error = name_unnamed(*file, number); error != 0) {
      ::close(file->fd);
      file->fd = -1;
      fail(error);
    }
  }
  if (file->unnamed) {
    // Renamed at once: SIGKILL between the two leaves the name behind. The
    // close comes after, since a file system that reports write errors only
    // at close (NFS) gives no unnamed files.
    if (::rename(file->temp_path.c_str(), file->final_path.c_str()) != 0) {
      const int error = errno;
      ::close(file->fd);
      file->fd = -1;
      fail(error);
    }
    clear_pending(number);
    file->temp_path.clear();
  }
  const int fd = file->fd;
  file->fd = -1;
  if (fd >= 0 && ::close(fd) != 0 && file->mode != Mode::input) fail(errno);
  if (!file->temp_path.empty()) {
    if (::rename(file->temp_path.c_str(), file->final_path.c_str()) != 0) fail(errno);
    clear_pending(number);
  }
}

void abandon(int number) noexcept {
  if (number >= 1 && number <= kFileNumbers) discard(number);
}

std::optional<FileIdentity> rewrite_identity(int number) {
  if (number < 1 || number > kFileNumbers || !files()[number] || files()[number]->final_path.empty()) {
    return std::nullopt;
  }
  const struct stat& st = files()[number]->written;
  return FileIdentity{st.st_dev, st.st_ino};
}

void remove_unfinished_rewrites() noexcept {
  for (PendingTemp& pending : g_pending) {
    if (pending.set) ::unlink(pending.path);
  }
}

void ItemReader::refill() {
  if (ended_ || fd_ < 0) {
    ended_ = true;
    return;
  }
  // Every byte held has been looked at when a refill is asked for, so the
  // buffer is read into from its start. A regular file's size says how much
  // one read brings (one byte more, so that a file read whole is not taken
  // for a full buffer); a settings file of 24 bytes takes 25, not a piece.
  // Anything else (a pipe, a socket) is read a piece at a time.
  if (!buffer_ || (size_ == capacity_ && capacity_ < kChunk)) {
    std::size_t wanted = kChunk;
    struct stat st {};
    if (!buffer_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      wanted = static_cast<std::size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(kChunk) - 1)) + 1;
    } else if (buffer_) {
      wanted = std::min(capacity_ * 2, kChunk);  // the file was longer than it said
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(wanted);
    capacity_ = wanted;
  }
  pos_ = 0;
  size_ = 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.get(), capacity_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) error_ = errno;
  size_ = static_cast<std::size_t>(std::max<ssize_t>(n, 0));
  if (n <= 0) ended_ = true;
}

int ItemReader::peek() {
  if (pos_ >= size_) {
    refill();
    if (pos_ >= size_) return -1;
  }
  const char c = bytes()[pos_];
  if (c == kEndOfFile) {
    // DOS end-of-file mark: nothing after it is part of the file.
    size_ = pos_;
    fd_ = -1;
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

int ItemReader::take_run(char stop, std::string* into) {
  for (;;) {
    const int c = peek();  // a refill when the buffer is used up; -1 at the end or at 0x1A
    if (c < 0 || c == stop || c == '\r' || c == '\n') return c;
    const char* const start = bytes() + pos_;
    const char* const end = bytes() + size_;
    const char* at = start;
    while (at < end && *at != stop && *at != '\r' && *at != '\n' && *at != kEndOfFile) ++at;
    const auto run = static_cast<std::size_t>(at - start);
    if (into != nullptr && into->size() < kItemLimit) into->append(start, std::min(run, kItemLimit - into->size()));
    pos_ += run;
  }
}

std::optional<std::string> ItemReader::next() {
  bool blanks = false;
  while (peek() == ' ') {
    skip();
    blanks = true;
  }
  int c = peek();
  if (c < 0) {
    // A last line of blanks, or "A," at the very end, still holds an empty item.
    if (error_ != 0 || (!blanks && !after_comma_)) return std::nullopt;
    after_comma_ = false;
    return std::string();
  }
  std::string item;
  // Past the limit the item's bytes are still read, only no longer kept.
  if (c == '"') {
    skip();
    c = take_run('"', &item);
    if (c == '"') skip();
    c = take_run(',', nullptr);
  } else {
    c = take_run(',', &item);
    while (!item.empty() && item.back() == ' ') item.pop_back();
  }
  // An item that a failed read cut short is not given out.
  if (c < 0 && error_ != 0) return std::nullopt;
  after_comma_ = c == ',';
  if (c == ',') {
    skip();
  } else if (c == '\r') {
    skip();
    if (peek() == '\n') skip();
  } else if (c == '\n') {
    skip();
  }
  return item;
}

}  // namespace lumen
