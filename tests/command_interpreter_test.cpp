// The built-in TYPE and the console's character-set translation, in-process:
// a console on a file, so the exact bytes sent to the terminal can be read.
#include "board/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "line/console.h"
#include "tests/support/board.h"
#include "tests/support/cp437.h"

namespace lumen {
namespace {

class Typed : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(board.path().c_str()), 0); }
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }

  // What the terminal receives when `line` runs, with or without UTF-8.
  std::string sent(std::string_view line, bool utf8) {
    const std::string out = board.path() + "/.terminal";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    attach_terminal(STDIN_FILENO, fd, utf8 ? Charset::utf8 : Charset::cp437);
    attach_console(caller_line());
    run_command(line);
    flush_output();
    ::close(fd);
    return board.read(".terminal");
  }
  test::Board board;
};

TEST_F(Typed, CopiesTheFileUpToTheEndOfFileByte) {
  board.write("w1.ans", "\x1b[1;31mA\xdb\r\nB\x1aSAUCE00 record");
  EXPECT_EQ(sent("TYPE W1.ANS", false), "\x1b[1;31mA\xdb\r\nB");
  EXPECT_EQ(sent("type w1.ans", true), "\x1b[1;31mA\xe2\x96\x88\r\nB");
  EXPECT_EQ(sent("TyPe   W1.ANS  ", false), "\x1b[1;31mA\xdb\r\nB");
}

TEST_F(Typed, LargeFileStreamsWhole) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "\x1b[0;1;33m\xdc\xdf line " + std::to_string(i) + "\r\n";
  board.write("BIG.ANS", big + "\x1a" + "tail");
  EXPECT_EQ(sent("TYPE BIG.ANS", false), big);
}

// Large screens take a path of their own in each character set: every byte
// value, in ASCII runs of every length from 0 to 17, across many reads.
TEST_F(Typed, LargeFileTranslatesEveryByteWhole) {
  std::string big, utf8;
  for (int i = 0; big.size() < 300000; ++i) {
    const auto b = static_cast<unsigned char>(i % 256 == 0x1a ? 0x1b : i % 256);
    const std::string run(static_cast<std::size_t>(i % 18), static_cast<char>('a' + i % 26));
    big += run;
    big += static_cast<char>(b);
    utf8 += run;
    test::append_utf8(utf8, test::cp437_char(b));
  }
  board.write("BIG.ANS", big + "\x1a\xdb");
  EXPECT_EQ(sent("TYPE BIG.ANS", true), utf8);
  EXPECT_EQ(sent("TYPE BIG.ANS", false), big);
}

// A large screen's UTF-8 goes out in pieces gathered across the screen's
// reads; what the program prints between screens still comes after the
// screen before it and before the next.
TEST_F(Typed, TextBetweenLargeScreensKeepsItsPlace) {
  std::string first, second;
  while (first.size() < 400000) first += "\x1b[1;36m\xb0\xb1\xb2\xdb row\r\n";
  while (second.size() < 150000) second += "\xc4\xc4 ";
  const std::string out = board.path() + "/.terminal";
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  attach_terminal(STDIN_FILENO, fd, Charset::utf8);
  attach_console(caller_line());
  show_screen_bytes(first);
  print_inline("between");
  show_screen_bytes(second);
  print_inline("after");
  flush_output();
  ::close(fd);
  EXPECT_EQ(board.read(".terminal"), test::cp437_utf8(first) + "\x1b[0;37;40mbetween" +
                                          test::cp437_utf8(second) + "\x1b[0;37;40mafter");
}

TEST_F(Typed, ComplaintsAreTheInterpretersOwn) {
  ASSERT_EQ(mkdir("TEXT", 0755), 0);
  struct Case {
    std::string line, shown;
  };
  const Case cases[] = {
      {"TYPE W9.ANS", "File not found - W9.ANS\r\n"},
      {"TYPE C:\\NOWHERE\\W9.ANS", "File not found - C:\\NOWHERE\\W9.ANS\r\n"},
      {"TYPE TEXT", "Access denied\r\n"},
      {"TYPE", "Required parameter missing\r\n"},
      {"DIR", "Bad command or file name\r\n"},
      {"TYPEW1.ANS", "Bad command or file name\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sent(c.line, false), c.shown) << c.line;
}

}  // namespace
}  // namespace lumen
