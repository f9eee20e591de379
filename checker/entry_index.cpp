#include "checker/entry_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace lumen::check {
namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte order of the folded names, as unsigned bytes (as std::string orders
// them); a name folding to the same as another's comes out equal.
int compare_folded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(folded(a[i]));
    const auto y = static_cast<unsigned char>(folded(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

const EntryIndex::Listing& EntryIndex::listing(const std::string& dir) {
  const auto known = dirs_.find(dir);
  if (known != dirs_.end()) return known->second;
  Listing& listing = dirs_[dir];
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return listing;
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
  ::closedir(d);
  // Folded names in order, and among those that fold alike the first in
  // byte order first: it is the one a lookup finds.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = compare_folded(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  names.shrink_to_fit();
  listing = std::move(names);
  return listing;
}

const std::vector<std::string>* EntryIndex::names(const std::string& dir) {
  const Listing& names = listing(dir);
  return names ? &*names : nullptr;
}

std::optional<std::string> EntryIndex::find(const std::string& dir, std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string exact = join(dir, name);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  const Listing& names = listing(dir);
  if (!names) return std::nullopt;
  const auto at = std::lower_bound(names->begin(), names->end(), name,
                                   [](const std::string& entry, std::string_view key) {
                                     return compare_folded(entry, key) < 0;
                                   });
  if (at == names->end() || compare_folded(*at, name) != 0) return std::nullopt;
  return join(dir, *at);
}

}  // namespace lumen::check
