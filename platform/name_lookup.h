// Names looked up without regard to ASCII case, as DOS found them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// The path of the entry called `name` in directory `dir` ("" is the current
// directory): the exact name if it exists, otherwise the first entry, in byte
// order of the names, that equals it without regard to ASCII case.
std::optional<std::string> find_entry(const std::string& dir, std::string_view name);

// A lookup that gives what find_entry gives: the board check answers its
// many lookups from an index of each directory instead.
using EntryLookup = std::function<std::optional<std::string>(const std::string& dir, std::string_view name)>;

}  // namespace lumen
