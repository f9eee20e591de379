// The caller's line in-process: the terminal on one end of a socket pair, a
// telnet client played on the other.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "line/console.h"
#include "line/terminal.h"

namespace lumen {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

class TelnetLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    CallerLine line;
    line.in = line.out = fds_[0];
    line.socket = true;
    line.telnet = TelnetMode::negotiating;
    attach_terminal(line);
    attach_console(caller_line());
  }
  void TearDown() override {
    flush_output();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void client_sends(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `count` bytes of data came or a read waited in vain.
  std::string typed(std::size_t count) {
    std::string into;
    while (into.size() < count && read_input(into, milliseconds(2000)) != Input::timeout) {
    }
    return into;
  }
  int fds_[2] = {-1, -1};
};

// The window the client reports is the line's, and a later report replaces
// it; the caller's typing around the reports is kept as it was.
TEST_F(TelnetLine, KeepsTheWindowSizeTheClientSends) {
  EXPECT_EQ(caller_line().size, std::nullopt) << "nobody told it yet";
  client_sends("a\xff\xfa\x1f\x00\x84\x00\x25\xff\xf0"s + "b");
  EXPECT_EQ(typed(2), "ab");
  EXPECT_EQ(caller_line().size, (TerminalSize{132, 37}));

  client_sends("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s + "c");
  EXPECT_EQ(typed(1), "c");
  EXPECT_EQ(caller_line().size, (TerminalSize{80, 24})) << "the client's window was resized";

  client_sends("\xff\xfa\x1f\x00\x78\x00\x00\xff\xf0"s + "d");
  EXPECT_EQ(typed(1), "d");
  EXPECT_EQ(caller_line().size, (TerminalSize{120, 0})) << "a height the client does not know";
}

}  // namespace
}  // namespace lumen
