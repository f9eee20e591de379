// The board check's index of each directory, in-process on a real one: every
// lookup gives what the file layer's own lookup gives, name for name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checker/entry_index.h"
#include "platform/name_lookup.h"
#include "tests/support/board.h"

namespace lumen {
namespace {

namespace fs = std::filesystem;

TEST(EntryIndex, FindsWhatFindEntryFinds) {
  test::Board board;
  ASSERT_EQ(chdir(board.path().c_str()), 0);
  // Names that fold alike in every order of case, names around the letters
  // in byte order ('@' '[' '_' '`' '{'), CP437 bytes above 0x7f (which no
  // case folding touches), a subdirectory and a link.
  const std::vector<std::string> names = {
      "LAST.RAN", "Last.Ran", "last.ran", "W1.ANS",  "w1.ans.bak", "a_b",    "A_B",   "A@",    "a`",
      "[x",       "{x",       "\xc9X",    "\xe9x",   "\xc9x",      "Zz",     "zZ",    "MiXeD", "z",
  };
  for (const std::string& name : names) board.write(name, "x");
  fs::create_directory("Art");
  board.write("Art/w1.ans", "x");
  board.write("Art/W2.ANS", "x");
  fs::create_symlink("nowhere", "Gone.lnk");

  std::vector<std::string> queries = {"",          ".",        "..",         "Art/W1.ANS", "ART/w2.ans", "gone.LNK",
                                      "missing",   "LAST.RA",  "last.ran ",  "A@",         "a@",         "[X",
                                      "{X",        "\xc9X",    "\xe9X",      "\xe9x",      "ART",        "art",
                                      std::string("w1\0.ans", 7)};
  for (const std::string& name : names) {
    std::string upper = name, lower = name;
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    queries.insert(queries.end(), {name, upper, lower});
  }
  check::EntryIndex index;
  const std::vector<std::string> dirs = {"", "Art", "Art/", board.path(), board.path() + "/ART", "nowhere"};
  for (const std::string& dir : dirs) {
    for (const std::string& query : queries) {
      EXPECT_EQ(index.find(dir, query), find_entry(dir, query)) << "dir \"" << dir << "\", name \"" << query << "\"";
    }
  }
  // An entry added after the directory was read is still found by its
  // exact name, as every exact name is.
  board.write("NEW.ANS", "x");
  EXPECT_EQ(index.find("", "NEW.ANS"), "NEW.ANS");
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
}  // namespace lumen
