/*
 * Finds a directory entry by trying the spelling given first, and only when that fails scans the
 * directory for names equal but for ASCII case. An unreadable directory and no match both give
 * nullopt.
 */
#include "platform/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

namespace lumen {
namespace {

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

}  // namespace

std::optional<std::string> find_entry(const std::string& dir, std::string_view name) {
  // No file name holds a NUL byte; the system would read the name only up to it.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string exact = join(dir, name);
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link of this name counts as found.
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view candidate(entry->d_name);
    // readdir promises no order; keeping the least name fixes the choice: for MENU.TXT, Menu.txt
    // wins over menu.txt.
    if (equal_ignoring_case(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(d);
  if (!best) return std::nullopt;
  return join(dir, *best);
}

}  // namespace lumen
