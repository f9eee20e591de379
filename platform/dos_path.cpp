/*
 * Walks a path component by component, each looked up in the directory the previous one resolved
 * to.
 */
#include "platform/dos_path.h"

namespace lumen {

std::optional<std::string> resolve_dos_path(std::string_view path, const EntryLookup& find) {
  std::string dir;  // "" is the current directory
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
    dir.assign(1, '/');
  }
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) dir.assign(1, '/');
  bool any = false;
  while (!path.empty()) {
    const auto end = path.find_first_of("\\/");
    const std::string_view component = path.substr(0, end);
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
    // Doubled or trailing separators give empty components: "A\\B\" looks up only A and B.
    if (component.empty()) continue;
    auto found = find(dir, component);
    if (!found) return std::nullopt;
    dir = std::move(*found);
    any = true;
  }
  // Separators or a drive alone, as in "C:\", name no entry.
  if (!any) return std::nullopt;
  return dir;
}

}  // namespace lumen
