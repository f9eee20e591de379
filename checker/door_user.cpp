#include "checker/door_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace lumen::check {
namespace {

constexpr unsigned kRead = 4, kWrite = 2, kSearch = 1;

std::string group_name(gid_t gid) {
  const struct group* group = ::getgrgid(gid);
  return group != nullptr ? std::string(group->gr_name) : std::to_string(gid);
}

// "PATH: owner root, group root, mode 644"
std::string described(const std::string& shown, const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 07777));
  return shown + ": owner " + user_name(st.st_uid) + ", group " + group_name(st.st_gid) + ", mode " + mode;
}

bool has_acl(const std::string& path) {
  return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

// The rwx bits (4, 2, 1) of `st` that apply to `user`. Root may read and
// write anything and search any directory.
unsigned bits_for(const DoorUser& user, const struct stat& st) {
  if (user.uid == 0) return kRead | kWrite | kSearch;
  if (st.st_uid == user.uid) return (st.st_mode >> 6) & 7;
  if (std::find(user.groups.begin(), user.groups.end(), st.st_gid) != user.groups.end()) return (st.st_mode >> 3) & 7;
  return st.st_mode & 7;
}

bool allows(const DoorUser& user, const std::string& path, const struct stat& st, unsigned want) {
  return (bits_for(user, st) & want) == want || has_acl(path);
}

// The file's resolved path and its directory, or nullopt when it does not
// resolve (a missing file is reported by the checks that open it).
std::optional<std::pair<std::string, std::string>> resolved(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return std::nullopt;
  std::string file = real;
  const auto slash = file.rfind('/');
  std::string dir = slash == 0 ? "/" : file.substr(0, slash);
  return std::make_pair(std::move(file), std::move(dir));
}

// The first directory from "/" down to `real_dir` (resolved) that `user`
// may not search.
std::optional<Denial> search_denied(const DoorUser& user, const std::string& real_dir) {
  std::string at = "/";
  std::size_t next = 1;
  for (;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return std::nullopt;
    if (!allows(user, at, st, kSearch)) {
      return Denial{"the directory " + described(at, st) + ", closed to them", "chmod a+x " + at};
    }
    if (at == real_dir || next > real_dir.size()) return std::nullopt;
    const auto slash = real_dir.find('/', next);
    at = real_dir.substr(0, slash);
    next = slash == std::string::npos ? real_dir.size() + 1 : slash + 1;
  }
}

bool writable_by_someone_but_root(const std::string& path, const struct stat& st) {
  return (st.st_uid != 0 && (st.st_mode & S_IWUSR) != 0) || (st.st_gid != 0 && (st.st_mode & S_IWGRP) != 0) ||
         (st.st_mode & S_IWOTH) != 0 || has_acl(path);
}

}  // namespace

std::string user_name(uid_t uid) {
  const struct passwd* user = ::getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
}

std::optional<DoorUser> find_door_user(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const struct passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  DoorUser user{entry->pw_name, entry->pw_uid, {}};
  const gid_t primary = entry->pw_gid;
  int count = 32;
  for (;;) {
    user.groups.resize(static_cast<std::size_t>(count));
    int n = count;
    if (::getgrouplist(user.name.c_str(), primary, user.groups.data(), &n) >= 0) {
      user.groups.resize(static_cast<std::size_t>(n));
      break;
    }
    count = std::max(n, count * 2);
  }
  return user;
}

std::optional<Denial> enter_denied(const DoorUser& user, const std::string& dir) {
  const auto real = resolved(dir);
  if (!real) return std::nullopt;
  return search_denied(user, real->first);
}

std::optional<Denial> read_denied(const DoorUser& user, const std::string& path) {
  const auto real = resolved(path);
  if (!real) return std::nullopt;
  if (auto denied = search_denied(user, real->second)) return denied;
  struct stat st {};
  if (::stat(real->first.c_str(), &st) != 0 || allows(user, real->first, st, kRead)) return std::nullopt;
  return Denial{described(path, st), "chown " + user.name + " " + path + ", or chmod a+r " + path};
}

std::optional<Denial> lookup_denied(const DoorUser& user, const std::string& dir, std::string_view name,
                                    const std::string& found) {
  const auto slash = found.rfind('/');
  const std::string_view entry = slash == std::string::npos ? std::string_view(found) : std::string_view(found).substr(slash + 1);
  if (entry == name) return std::nullopt;  // asked for as it is written
  const std::string listed = dir.empty() ? "." : dir;
  struct stat st {};
  if (::stat(listed.c_str(), &st) != 0 || allows(user, listed, st, kRead)) return std::nullopt;
  const auto real = resolved(listed);
  const std::string shown = real ? real->first : listed;
  return Denial{"stored as " + std::string(entry) + ", in the directory " + described(shown, st) +
                    ", which they may not read to find it",
                "rename it " + std::string(name) + ", or chmod a+r " + shown, true};
}

std::optional<Denial> replace_denied(const DoorUser& user, const std::string& path) {
  if (user.uid == 0) return std::nullopt;
  const auto real = resolved(path);
  if (!real) return std::nullopt;
  if (auto denied = search_denied(user, real->second)) return denied;
  struct stat file {}, dir {};
  if (::stat(real->first.c_str(), &file) != 0 || ::stat(real->second.c_str(), &dir) != 0) return std::nullopt;
  // In a directory with the sticky bit only the file's owner or the
  // directory's may rename over the file.
  const bool sticky_bars = (dir.st_mode & S_ISVTX) != 0 && file.st_uid != user.uid && dir.st_uid != user.uid;
  const bool file_ok = allows(user, real->first, file, kWrite);
  const bool dir_ok = allows(user, real->second, dir, kWrite | kSearch) && !sticky_bars;
  if (file_ok && dir_ok) return std::nullopt;
  std::string why, fix = "chown " + user.name;
  if (!file_ok) {
    why = described(path, file);
    fix += " " + path;
  }
  if (!dir_ok) {
    why += (why.empty() ? "its directory " : "; its directory ") + described(real->second, dir);
    fix += " " + real->second;
  }
  return Denial{why, fix};
}

std::optional<Denial> only_root_may_replace(const std::string& path) {
  const auto real = resolved(path);
  if (!real) return std::nullopt;
  struct stat file {}, dir {};
  if (::stat(real->first.c_str(), &file) != 0 || ::stat(real->second.c_str(), &dir) != 0) return std::nullopt;
  const bool file_root = !writable_by_someone_but_root(real->first, file);
  const bool dir_root = !writable_by_someone_but_root(real->second, dir) ||
                        ((dir.st_mode & S_ISVTX) != 0 && file.st_uid == 0 && dir.st_uid == 0);
  if (!file_root && !dir_root) return std::nullopt;
  std::string why, fix = "chown USER";
  if (file_root) {
    why = described(path, file);
    fix += " " + path;
  }
  if (dir_root) {
    why += (why.empty() ? "its directory " : "; its directory ") + described(real->second, dir);
    fix += " " + real->second;
  }
  return Denial{why, fix};
}

}  // namespace lumen::check
