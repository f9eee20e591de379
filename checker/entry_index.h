// Case-insensitive names for the board check, which looks up thousands of
// them (a long FILE.DEF in a directory of many files) where LUMEN-3 looks up
// a handful: each directory is read once, on the first lookup it cannot
// answer by the exact name, and every later lookup is answered from that.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::check {

class EntryIndex {
 public:
  // What find_entry(dir, name) gives: the exact name if it exists (asked of
  // the system, as find_entry asks it), otherwise the first entry in byte
  // order of the names that equal it without regard to ASCII case.
  std::optional<std::string> find(const std::string& dir, std::string_view name);

  // Every entry of `dir` ("." and ".." too), read once for this and for
  // find; nullptr for a directory that cannot be read.
  const std::vector<std::string>* names(const std::string& dir);

 private:
  // A directory's entries sorted by their names folded to ASCII lower case,
  // and among names folding alike in byte order, so that the first of those
  // is the one found. nullopt for a directory that cannot be read, where
  // find_entry finds nothing but the exact name either.
  using Listing = std::optional<std::vector<std::string>>;
  const Listing& listing(const std::string& dir);

  std::map<std::string, Listing> dirs_;
};

}  // namespace lumen::check
