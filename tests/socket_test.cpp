// The door handed the caller's raw TCP socket, as WWIV's "none" mode, Magicka
// without Stdio and a DOOR32.SYS socket handle do: the test is the caller's
// telnet client on loopback (the host fixture), the door speaks telnet
// itself. What every host shares is hosts_test's; here are the socket's own
// cases: the Enter a client sends, a socket handed over non-blocking, and
// the client's interrupt key.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/board.h"
#include "tests/support/host_caller.h"

namespace lumen::test {
namespace {

using namespace std::chrono_literals;

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";
const Host kOnStdin{.name = "SocketOnStdin", .handoff = Handoff::stdin_socket};

void logon_board(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "2\r\n");
  board.write("W2.ANS", "SCREEN 2 \xff\xdb end");
}

// A client ends a line with CR NUL or with CR LF: either answers the
// question and the wait after the screen, whose 0xFF goes out doubled.
TEST(Socket, ScreenBytesFFAreDoubledAndEnterEndsTheWait) {
  for (const std::string& enter : {std::string("\r\0", 2), std::string("\r\n")}) {
    SCOPED_TRACE(enter == "\r\n" ? "CR LF" : "CR NUL");
    Board board;
    logon_board(board);
    Caller caller(kOnStdin, board, LUMEN3_PATH, {});
    ASSERT_TRUE(caller.wait_for_received(kQuestion)) << caller.screen();
    caller.send_raw("Y" + enter);
    ASSERT_TRUE(caller.wait_for_received("SCREEN 2 \xff\xdb end")) << caller.screen();
    caller.send_raw(enter);
    ASSERT_EQ(caller.wait_exit(), 0) << caller.screen();
    EXPECT_EQ(caller.undoubled(), 0);
    EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
    EXPECT_NE(caller.received().find(" ["), std::string::npos);  // the closing banner
  }
}

// A host may hand its socket over non-blocking: a caller who reads slowly
// still gets the whole screen, and the rotation moves on.
TEST(Socket, NonBlockingSocketAndASlowReaderGetTheWholeScreen) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", std::string(16u << 20, 'z') + "THE END");
  const Host host{.name = "NonBlocking", .handoff = Handoff::socket_option, .non_blocking = true};
  Caller caller(host, board, LUMEN3_PATH, {});
  std::this_thread::sleep_for(1s);  // the door fills the socket and finds it full
  ASSERT_TRUE(caller.wait_for_received("THE END", 20s)) << caller.received().size() << " bytes came";
  caller.type("\r");
  ASSERT_EQ(caller.wait_exit(), 0);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// The client's interrupt key (IAC IP, as telnet's "send ip" sends it) is a
// Ctrl-C: the door ends at once, as by SIGINT, the rotation unmoved.
TEST(Socket, InterruptProcessEndsAsCtrlCDoes) {
  Board board;
  logon_board(board);
  Caller caller(kOnStdin, board, LUMEN3_PATH, {});
  ASSERT_TRUE(caller.wait_for_received(kQuestion)) << caller.screen();
  caller.send_raw("\xff\xf4");
  EXPECT_EQ(caller.wait_exit(), 128 + SIGINT);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

}  // namespace
}  // namespace lumen::test
