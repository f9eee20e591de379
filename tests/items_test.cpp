// Reading items: what each file content gives, item by item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "tests/support/board.h"

namespace lumen {
namespace {

std::vector<std::string> items_of(std::string data) {
  ItemReader reader(std::move(data));
  std::vector<std::string> items;
  while (auto item = reader.next()) items.push_back(*item);
  return items;
}

struct Case {
  const char* name;
  std::string data;
  std::vector<std::string> items;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"one per line", "Y\r\nN\r\n", {"Y", "N"}},
      {"blanks around dropped", "   Y  \r\n", {"Y"}},
      {"inner blanks kept", "Ada  Quill\r\n", {"Ada  Quill"}},
      {"comma splits", "12-25-1993,XMAS.ANS\r\n", {"12-25-1993", "XMAS.ANS"}},
      {"blanks around commas", " a , b \r\n", {"a", "b"}},
      {"trailing comma gives an empty item", "a,\r\nb\r\n", {"a", "", "b"}},
      {"trailing comma at the end of the file", "a,", {"a", ""}},
      {"empty line", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"blank line", "   \r\nx\r\n", {"", "x"}},
      {"quoted keeps commas and blanks", "\" a, b \"\r\n", {" a, b "}},
      {"after the closing quote dropped", "\"a\"junk,b\r\n", {"a", "b"}},
      {"unclosed quote ends at the line end", "\"abc\r\nd\r\n", {"abc", "d"}},
      {"lf only", "a\nb\n", {"a", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"cr alone ends a line", "a\rb\r", {"a", "b"}},
      {"dos end of file byte", "a\r\nb\r\n\x1a", {"a", "b"}},
      {"nothing after the end of file byte", "a\r\n\x1a" "b\r\n", {"a"}},
      {"empty file", "", {}},
      {"only an end of file byte", "\x1a", {}},
      {"cp437 bytes kept", "\xdb\xdf\r\n", {"\xdb\xdf"}},
  };
  return table;
}

TEST(ItemReader, GivesTheItemsOfEachLine) {
  for (const Case& c : cases()) EXPECT_EQ(items_of(c.data), c.items) << c.name;
}

// The same table through open/read_item on real files: the buffered reader
// and the file layer must agree, and reading past the last item raises.
TEST(ReadItem, ReadsFilesAndRaisesPastTheEnd) {
  for (const Case& c : cases()) {
    test::Board board;
    board.write("LIST.DEF", c.data);
    ASSERT_EQ(chdir(board.path().c_str()), 0);
    open("list.def", Mode::input, 1);
    for (const std::string& expected : c.items) EXPECT_EQ(read_item(1), expected) << c.name;
    EXPECT_THROW(read_item(1), FileError) << c.name;
    close(1);
    ASSERT_EQ(chdir("/"), 0);
  }
}

TEST(ReadItem, LongLineComesBackWhole) {
  const std::string line(1 << 20, 'x');
  EXPECT_EQ(items_of(line + "\r\nend\r\n"), (std::vector<std::string>{line, "end"}));
}

}  // namespace
}  // namespace lumen
