// DOOR32.SYS: parsed from its bytes, and read from a board directory under
// either name case.
#include "line/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/board.h"

namespace lumen {
namespace {

using std::string_literals::operator""s;

struct Case {
  const char* name;
  std::string bytes;
  int comm_type;
  int handle;
  std::vector<std::string> lines;
};

TEST(DropFile, ParsesWhatHostsWrite) {
  const std::vector<Case> cases = {
      {"socket door, LF lines", "2\n5\n38400\nSynchronet 3.20a\n1\nJohn Doe\nJD\n50\n60\n1\n1\n", 2, 5,
       {"2", "5", "38400", "Synchronet 3.20a", "1", "John Doe", "JD", "50", "60", "1", "1"}},
      {"stdio door, CR LF lines", "2\r\n-1\r\n115200\r\nBoard\r\n", 2, -1, {"2", "-1", "115200", "Board"}},
      {"local, no last line end", "0\r\n-1", 0, -1, {"0", "-1"}},
      {"blanks around values", " 2 \r\n\t7\t\r\n  My BBS  \r\n", 2, 7, {"2", "7", "My BBS"}},
      {"blank lines kept in place", "0\n-1\n\n\nname\n", 0, -1, {"0", "-1", "", "", "name"}},
      {"lone CR line ends", "2\r9\rx", 2, 9, {"2", "9", "x"}},
      {"end-of-file mark", "0\r\n-1\r\n\x1agarbage\r\nmore", 0, -1, {"0", "-1"}},
      {"leading zeros", "02\r\n0012\r\n", 2, 12, {"02", "0012"}},
  };
  for (const Case& c : cases) {
    const DropFileResult result = parse_door32(c.bytes);
    ASSERT_TRUE(result.drop_file) << c.name << ": " << result.error;
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(result.drop_file->comm_type, c.comm_type) << c.name;
    EXPECT_EQ(result.drop_file->handle, c.handle) << c.name;
    EXPECT_EQ(result.drop_file->lines, c.lines) << c.name;
  }
}

TEST(DropFile, LinesByNumber) {
  const DropFileResult result = parse_door32("2\r\n6\r\n19200\r\nMy Board 1.0\r\n");
  ASSERT_TRUE(result.drop_file);
  EXPECT_EQ(result.drop_file->line(1), "2");
  EXPECT_EQ(result.drop_file->line(4), "My Board 1.0");
  EXPECT_EQ(result.drop_file->line(5), "");
  EXPECT_EQ(result.drop_file->line(0), "");
}

TEST(DropFile, RejectsWhatIsNoDropFile) {
  struct Bad {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const std::vector<Bad> cases = {
      {"empty", "", "fewer than 2 lines"},
      {"one line", "2\r\n", "fewer than 2 lines"},
      {"one line without its end", "2", "fewer than 2 lines"},
      {"everything after the end mark", "\x1a" "2\r\n5\r\n", "fewer than 2 lines"},
      {"a word for the type", "telnet\r\n5\r\n", "line 1 is not a comm type"},
      {"no type", "\r\n5\r\n", "line 1 is not a comm type"},
      {"no handle", "2\r\n\r\n38400\r\n", "line 2 is not a handle"},
      {"a plus sign", "2\r\n+5\r\n", "line 2 is not a handle"},
      {"trailing letters", "2\r\n5x\r\n", "line 2 is not a handle"},
      {"too big a number", "2\r\n99999999999\r\n", "line 2 is not a handle"},
      {"a NUL in the number", "2\r\n5\0\r\n"s, "line 2 is not a handle"},
  };
  for (const Bad& c : cases) {
    const DropFileResult result = parse_door32(c.bytes);
    EXPECT_FALSE(result.drop_file) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

class DropFileOnDisk : public ::testing::Test {
 protected:
  test::Board board;
  std::string at(const std::string& name) const { return board.path() + "/" + name; }
};

TEST_F(DropFileOnDisk, FindsTheNameInAnyCase) {
  board.write("door32.sys", "2\r\n7\r\n");
  for (const char* spelled : {"door32.sys", "DOOR32.SYS", "Door32.Sys"}) {
    const DropFileResult result = read_door32(at(spelled));
    ASSERT_TRUE(result.drop_file) << spelled << ": " << result.error;
    EXPECT_EQ(result.drop_file->handle, 7) << spelled;
  }
}

TEST_F(DropFileOnDisk, ReadsARelativeName) {
  board.write("DOOR32.SYS", "0\n-1\n");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(board.path().c_str()), 0);
  const DropFileResult result = read_door32("door32.sys");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(result.drop_file) << result.error;
  EXPECT_EQ(result.drop_file->comm_type, 0);
}

TEST_F(DropFileOnDisk, TellsWhyThereIsNone) {
  ASSERT_EQ(mkdir(at("dir.sys").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(at("fifo.sys").c_str(), 0644), 0);  // opening it must not wait for a writer
  board.write("short.sys", "2\r\n");
  board.write("huge.sys", "2\r\n5\r\n" + std::string(kMaxDropFileSize, 'x'));
  struct Missing {
    std::string path;
    const char* error;
  };
  const std::vector<Missing> cases = {
      {at("nothing.sys"), "file not found"},
      {board.path() + "/no-dir/door32.sys", "file not found"},
      {at("dir.sys"), "access denied"},
      {board.path() + "/", "access denied"},
      {at("fifo.sys"), "not a regular file"},
      {at("short.sys"), "fewer than 2 lines"},
      {at("huge.sys"), "too large for a drop file"},
      {at("door32.sys"s + '\0' + "x"), "file not found"},
  };
  for (const Missing& c : cases) {
    const DropFileResult result = read_door32(c.path);
    EXPECT_FALSE(result.drop_file) << c.path;
    EXPECT_EQ(result.error, c.error) << c.path;
  }
}

TEST_F(DropFileOnDisk, TakesAFileOfTheLargestSize) {
  std::string bytes = "2\r\n5\r\n";
  bytes += std::string(kMaxDropFileSize - bytes.size(), ' ');
  board.write("door32.sys", bytes);
  const DropFileResult result = read_door32(at("door32.sys"));
  ASSERT_TRUE(result.drop_file) << result.error;
  EXPECT_EQ(result.drop_file->handle, 5);
}

TEST_F(DropFileOnDisk, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  board.write("door32.sys", "2\r\n5\r\n");
  ASSERT_EQ(chmod(at("door32.sys").c_str(), 0), 0);
  EXPECT_EQ(read_door32(at("door32.sys")).error, "access denied");
}

}  // namespace
}  // namespace lumen
