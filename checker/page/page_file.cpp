/*
 * Turns a path into a checked target and later puts a finished page there. prepare() refuses
 * unsuitable targets and keeps an open descriptor of the directory, so commit() works relative to
 * it whatever the current directory has become. commit() then writes either straight into the
 * existing file or to a new neighbour that is renamed over it. While that neighbour exists, its
 * name and directory also sit in file-level globals for the signal handler, so only one commit may
 * run at a time.
 */
#include "checker/page/page_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/options.h"

namespace lumen::check {
namespace {

// The temporary file while it is written, for a signal that ends the check
// to remove: plain storage, since the handler may use nothing else.
int g_temporary_dir = -1;
char g_temporary[NAME_MAX + 1];

// Restores the default action and raises the signal again, so the process still ends by that
// signal and its parent sees so.
void remove_temporary(int signal_number) {
  if (g_temporary[0] != '\0') ::unlinkat(g_temporary_dir, g_temporary, 0);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The signals that end a check run from a terminal or by a job's end.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Name and directory are stored before the handlers go in: a signal arriving at once finds both
// complete. `name` may have at most NAME_MAX bytes, as its NUL is copied too.
void watch_temporary(int dir, const std::string& name) {
  std::memcpy(g_temporary, name.c_str(), name.size() + 1);
  g_temporary_dir = dir;
  for (const int s : kEndingSignals) ::signal(s, remove_temporary);
}

void forget_temporary() {
  for (const int s : kEndingSignals) ::signal(s, SIG_DFL);
  g_temporary[0] = '\0';
}

// Goes on after short writes and interrupted calls. On false, errno holds the reason, which is why
// a write of 0 bytes sets EIO.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> real_path(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return std::nullopt;
  return std::string(real);
}

// Both paths must be resolved ones. The '/' test keeps siblings apart: "/b/board2" starts with
// "/b/board" but has '2' at index 8, so it is outside. The root already ends in its slash and
// needs its own case.
bool inside(const std::string& path, const std::string& dir) {
  return path == dir || (path.starts_with(dir) && (dir == "/" || path[dir.size()] == '/'));
}

}  // namespace

std::variant<PageFile, std::string> PageFile::prepare(const std::string& path, const std::string& board_dir) {
  const std::string shown = printable_text(path);
  PageFile file;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      return shown + ": is " +
             (S_ISDIR(st.st_mode)    ? std::string("a directory")
              : S_ISFIFO(st.st_mode) ? std::string("a FIFO")
              : S_ISSOCK(st.st_mode) ? std::string("a socket")
                                     : std::string("a device")) +
             ", not a file the page can be written to";
    }
    file.old_ = st;
  } else if (errno != ENOENT) {
    return shown + ": " + std::strerror(errno);
  }
  // "page.html" gives ".", "/page.html" gives "/", and "out/page.html" gives "out".
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  file.name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto real_dir = real_path(dir);
  if (!real_dir) return shown + ": " + std::strerror(errno);
  const auto real_board = real_path(board_dir);
  if (real_board && inside(*real_dir, *real_board)) {
    return shown + ": lies in the board directory " + printable_text(*real_board) +
           ", where callers could read it in Easel and it could take the place of a file of the board; write the page "
           "elsewhere";
  }
  file.dir_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.dir_ < 0) return shown + ": " + std::strerror(errno);
  // Creating and renaming entries takes both write and search permission on the directory.
  if (::faccessat(file.dir_, ".", W_OK | X_OK, 0) != 0) {
    // A directory this user may not write in, but a page file they may:
    // written where it is.
    if (!file.old_ || ::faccessat(file.dir_, file.name_.c_str(), W_OK, 0) != 0) {
      return shown + ": " + std::strerror(errno);
    }
    file.in_place_ = true;
  }
  return file;
}

PageFile::PageFile(PageFile&& other) noexcept
    : dir_(other.dir_), name_(std::move(other.name_)), old_(other.old_), in_place_(other.in_place_) {
  // Without this the moved-from object's destructor would close the descriptor the new one now
  // owns, already when prepare() returns.
  other.dir_ = -1;
}

PageFile::~PageFile() {
  if (dir_ >= 0) ::close(dir_);
}

bool PageFile::commit(std::string_view page, std::string& why) {
  const auto failed = [&why](int error) {
    why = std::strerror(error);
    return false;
  };
  if (in_place_) {
    const int fd = ::openat(dir_, name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    const bool written = write_all(fd, page);
    // Saved because close() may overwrite errno.
    const int error = errno;
    if (::close(fd) != 0 || !written) return failed(written ? errno : error);
    return true;
  }
  // ".NAME.XXXXXX" beside FILE, as the board's own rewrites name theirs.
  std::random_device random;
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string temporary;
  int fd = -1;
  std::string base(1, '.');
  // Two dots and six letters take 8 bytes, so a 255-byte name is cut to 247 and the temporary name
  // still fits NAME_MAX.
  base.append(name_, 0, NAME_MAX - 8);
  base += '.';
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = base;
    for (int i = 0; i < 6; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
    // O_EXCL never opens an existing file; a name already taken just leads to another draw, up to
    // 100.
    fd = ::openat(dir_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failed(errno);
  }
  if (fd < 0) return failed(EEXIST);
  watch_temporary(dir_, temporary);
  // The old page's permission bits and owner; a new one's are as the umask gives.
  if (old_) {
    // Owner before mode, since a change of owner may clear the set-user-ID and set-group-ID bits.
    if (::fchown(fd, old_->st_uid, old_->st_gid) != 0) {
      // Only root may give a file away: this user's own it stays.
    }
    ::fchmod(fd, old_->st_mode & 07777);
  }
  // Synced before the rename, so that FILE's name isn't given to data that has yet to reach the
  // disk.
  bool done = write_all(fd, page) && ::fsync(fd) == 0;
  int error = errno;
  // Closed in either case, but an earlier failure keeps its own error.
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::renameat(dir_, temporary.c_str(), dir_, name_.c_str()) != 0) {
    done = false;
    error = errno;
  }
  // Removed before the handlers are dropped, so a signal in between can't leave the file behind.
  if (!done) ::unlinkat(dir_, temporary.c_str(), 0);
  forget_temporary();
  return done || failed(error);
}

}  // namespace lumen::check
