// Reading items: what each file content gives, item by item.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "platform/file_table.h"
#include "platform/items.h"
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
      {"blank last line without its end", "x\r\n   ", {"x", ""}},
      {"a file of one blank", " ", {""}},
      {"blank last line before the end of file byte", "x\r\n  \x1a", {"x", ""}},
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

// An item is kept up to kItemLimit characters; the rest of it is skipped,
// and the next item is read as if the long one had ended in time.
TEST(ItemReader, LongItemsAreCutAndTheRestSkipped) {
  const std::string limit(kItemLimit, 'x');
  const std::string mib(1 << 20, 'x');
  const Case long_cases[] = {
      {"exactly the limit", limit + "\r\nend\r\n", {limit, "end"}},
      {"one over the limit", limit + "y\r\nend\r\n", {limit, "end"}},
      {"a MiB line", mib + "\r\nend\r\n", {limit, "end"}},
      {"a MiB item before a comma", mib + ",next", {limit, "next"}},
      {"a MiB quoted item", "\"" + mib + "\"junk,next", {limit, "next"}},
      {"a MiB line without its end", mib, {limit}},
      {"blanks at the cut dropped", std::string(kItemLimit - 2, 'x') + "   y\r\n",
       {std::string(kItemLimit - 2, 'x')}},
      {"a MiB of blanks first is no part of the item", std::string(1 << 20, ' ') + "5\r\n", {"5"}},
  };
  for (const Case& c : long_cases) {
    EXPECT_EQ(items_of(c.data), c.items) << c.name;
    // The same, read from a file in the reader's pieces.
    test::Board board;
    board.write("LIST.DEF", c.data);
    const int fd = ::open((board.path() + "/LIST.DEF").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ItemReader reader(fd);
    std::vector<std::string> items;
    while (auto item = reader.next()) items.push_back(*item);
    ::close(fd);
    EXPECT_EQ(items, c.items) << c.name;
  }
}

// The reader sizes its reads by the file's size when it first reads; a file
// that has grown since (a list another program is still writing) is read
// on to its new end, however much longer it is.
TEST(ItemReader, FileLongerThanItsFirstSizeIsReadToItsEnd) {
  test::Board board;
  board.write("LIST.DEF", "a\r\n");
  const std::string path = board.path() + "/LIST.DEF";
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ItemReader reader(fd);
  EXPECT_EQ(reader.next(), "a");
  std::string more;
  std::vector<std::string> expected;
  for (int i = 0; i < 30000; ++i) {
    expected.push_back(std::to_string(i));
    more += expected.back() + "\r\n";
  }
  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
  ::close(writer);
  std::vector<std::string> items;
  while (auto item = reader.next()) items.push_back(*item);
  ::close(fd);
  EXPECT_EQ(reader.error(), 0);
  EXPECT_EQ(items, expected);
}

// A read that fails is no end of the file: the reader stops and says why,
// and read_item raises with that reason.
TEST(ReadItem, ReadErrorIsNoEndOfFile) {
  test::Board board;
  const int dir = ::open(board.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ItemReader reader(dir);
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(reader.error(), EISDIR);
  ::close(dir);

  // Reading a process's memory at address 0, which is never mapped, fails
  // with EIO, and the file layer words it so. (The file layer itself
  // refuses to open a file of /proc: state_files_test reads a file whose
  // reads fail through the programs.)
  const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(memory, 0);
  ItemReader failing(memory);
  EXPECT_EQ(failing.next(), std::nullopt);
  EXPECT_EQ(failing.error(), EIO);
  ::close(memory);
  EXPECT_EQ(error_reason(EIO), "device I/O error");
  EXPECT_THROW(open("/proc/self/mem", Mode::input, 1), FileError) << "a file of the kernel's own is refused";
}

}  // namespace
}  // namespace lumen
