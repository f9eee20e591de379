#include "platform/atomic_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/file_error.h"
#include "platform/journal_probe.h"
#include "platform/name_lookup.h"
#include "platform/regular_files.h"
#include "platform/temporaries.h"

namespace lumen {
namespace {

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
    if (n < 0) throw FileError(std::string(name), error_reason(errno));
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) {
      throw FileError(std::string(name), error_reason(n == 0 ? ENOENT : ENAMETOOLONG));
    }
    const std::string_view link(target, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    path = link.front() == '/' || slash == std::string::npos
               ? std::string(link)
               : path.substr(0, slash + 1) + std::string(link);
  }
  throw FileError(std::string(name), error_reason(ELOOP));
}

// Where a temporary name beside `path` begins: DIR/.NAME.
std::string temporary_prefix(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path + ".";
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
}

#if defined(LUMEN_BENCH_SYNC)
// bench/run builds reference programs with this set (0 never, 1 always), to
// measure what the sync costs a logon.
bool needs_sync(const Rewrite&) { return LUMEN_BENCH_SYNC; }
#else
// When a rewrite syncs: see Commit. Whether the file system has a journal
// is found when the rewrite is begun, before any turn.
bool needs_sync(const Rewrite& rewrite) { return !rewrite.replaces || !rewrite.ext_journal; }
#endif

bool same_owner_and_bits(const struct stat& a, const struct stat& b) {
  return a.st_uid == b.st_uid && a.st_gid == b.st_gid && (a.st_mode & 07777) == (b.st_mode & 07777);
}

// Just before the rename: the file to be replaced may have changed since
// the rewrite was begun (LAST.RAN's is begun before its turn is taken,
// and the turn may be waited for). A file write-protected meanwhile is not
// replaced; one given another owner or other permission bits passes them
// on; one made or removed meanwhile is synced as a new file. The old stat
// is kept when nothing changed, so the usual case costs one stat.
void recheck_before_rename(Rewrite& rewrite, std::string_view name) {
  struct stat now {};
  if (::stat(rewrite.final_path.c_str(), &now) != 0) {
    rewrite.replaces = false;
    return;
  }
  if (rewrite.replaces && same_owner_and_bits(now, rewrite.replaced) && S_ISREG(now.st_mode)) return;
  refuse_unwritable(rewrite.final_path, now, name);
  if (::fchown(rewrite.fd, now.st_uid, now.st_gid) != 0) {
    // Not permitted: the new file belongs to the writer, as any it creates.
  }
  if (::fchmod(rewrite.fd, now.st_mode & 07777) != 0) throw FileError(std::string(name), "cannot set permissions");
  rewrite.replaces = true;
  rewrite.replaced = now;
}

}  // namespace

Rewrite begin_rewrite(const std::string& found, std::string_view name, int slot) {
  Rewrite rewrite;
  const std::string path = follow_links(found, name);
  struct stat st {};
  mode_t permissions = 0666;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    refuse_unwritable(path, st, name);
    permissions = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    permissions &= ~mask;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // A file with no name leaves nothing behind, whatever kills the program
  // before the commit names it for the rename.
  int fd = unnamed_temporaries() ? ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  const bool unnamed = fd >= 0;
  std::string named;
  if (!unnamed) {
    // Refused by the file system (NFS, for one): a named temporary file.
    fd = make_named_temporary(temporary_prefix(path), slot, named);
    if (fd < 0) throw FileError(std::string(name), error_reason(errno));
  }
  rewrite.fd = fd;
  rewrite.temp_path = named;
  const auto fail = [&](std::string why) {
    discard_rewrite(rewrite, slot);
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
  if (::fstat(fd, &rewrite.written) != 0) fail(error_reason(errno));
  rewrite.ext_journal = on_confirmed_ext_journal(fd);
  rewrite.unnamed = unnamed;
  rewrite.final_path = path;
  rewrite.replaces = exists;
  rewrite.replaced = st;
  return rewrite;
}

void commit_rewrite(Rewrite& rewrite, std::string_view name, int slot, TemporaryName naming) {
  const auto fail = [&](int error) {
    discard_rewrite(rewrite, slot);
    throw FileError(std::string(name), error_reason(error));
  };
  try {
    recheck_before_rename(rewrite, name);
  } catch (const FileError&) {
    discard_rewrite(rewrite, slot);
    throw;
  }
  if (needs_sync(rewrite) && ::fsync(rewrite.fd) != 0) fail(errno);
  if (rewrite.unnamed) {
    const std::string prefix = temporary_prefix(rewrite.final_path);
    const int error = naming == TemporaryName::fixed
                          ? name_unnamed_temporary_as(rewrite.fd, prefix + std::string(kFixedTemporarySuffix), slot,
                                                      rewrite.temp_path)
                          : name_unnamed_temporary(rewrite.fd, prefix, slot, rewrite.temp_path);
    if (error != 0) fail(error);
    // Renamed at once: SIGKILL between the two leaves the name behind. The
    // close comes after, since a file system that reports write errors only
    // at close (NFS) gives no unnamed files.
    if (::rename(rewrite.temp_path.c_str(), rewrite.final_path.c_str()) != 0) fail(errno);
    clear_temporary(slot);
    rewrite.temp_path.clear();
  }
  const int fd = rewrite.fd;
  rewrite.fd = -1;
  if (::close(fd) != 0) fail(errno);
  if (!rewrite.temp_path.empty()) {
    if (::rename(rewrite.temp_path.c_str(), rewrite.final_path.c_str()) != 0) fail(errno);
    clear_temporary(slot);
    rewrite.temp_path.clear();
  }
}

void discard_rewrite(Rewrite& rewrite, int slot) noexcept {
  if (rewrite.fd >= 0) ::close(rewrite.fd);
  rewrite.fd = -1;
  if (!rewrite.temp_path.empty()) ::unlink(rewrite.temp_path.c_str());
  rewrite.temp_path.clear();
  clear_temporary(slot);
}

std::string rewrite_target(std::string_view name) {
  return follow_links(find_entry("", name).value_or(std::string(name)), name);
}

}  // namespace lumen
