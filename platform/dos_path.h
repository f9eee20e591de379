// DOS-style paths ("C:\BBS\LUMEN\TEXT\W7.ANS") on a Linux file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/name_lookup.h"

namespace lumen {

// The Linux path of the existing entry a DOS-style path names, or nullopt.
// "\" and "/" both separate components; a leading drive letter ("C:") or a
// leading separator makes the path absolute from the root; every component
// is matched without regard to case (an exact match first), by `find`.
std::optional<std::string> resolve_dos_path(std::string_view path, const EntryLookup& find = find_entry);

}  // namespace lumen
