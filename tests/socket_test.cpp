// The door handed the caller's raw TCP socket, as WWIV's "none" mode, Magicka
// without Stdio and a DOOR32.SYS socket handle do: the test is the caller's
// telnet client on loopback (the host fixture), the door speaks telnet
// itself. What every host shares is hosts_test's; here are the socket's own
// cases: the Enter a client sends, a socket handed over non-blocking, and
// the client's interrupt key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/board.h"
#include "tests/support/host_caller.h"
#include "tests/support/lines.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/telnet_data.h"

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

// A client that has answered the door's options speaks telnet, and is
// given its moment to report its window: one that agrees to NAWS at once
// and sends its window size a little later still gets its first screen
// drawn for that window (rows of 80 columns without line ends kept whole
// on 132 columns, each ended by the door).
TEST(Socket, AClientThatAnsweredTheOptionsIsWaitedForItsWindow) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", std::string(80, 'a') + std::string(80, 'b') + "END");
  auto [door, caller] = tcp_pair();
  ASSERT_GE(door, 0);
  RunOptions options = in(board);
  options.locale = "C";
  Launch launch = prepare(LUMEN3_PATH, {}, options);
  launch.point();
  const pid_t pid = spawn(launch, [door = door] {
    dup2(door, 0);
    dup2(door, 1);
  });
  ::close(door);
  ASSERT_GT(pid, 0);
  std::string received;
  const std::string do_naws("\xff\xfd\x1f", 3);
  for (int i = 0; i < 250 && received.find(do_naws) == std::string::npos; ++i) receive(caller, received, 20ms);
  ASSERT_NE(received.find(do_naws), std::string::npos) << "no DO NAWS in the greeting";
  send_all(caller, std::string("\xff\xfb\x1f", 3));  // WILL NAWS
  std::this_thread::sleep_for(80ms);
  send_all(caller, naws(132, 25));
  for (int i = 0; i < 250 && received.find("END") == std::string::npos; ++i) receive(caller, received, 20ms);
  send_all(caller, std::string("\r\0", 2));
  for (int i = 0; i < 250 && received.find("the home of Lumen") == std::string::npos; ++i) {
    receive(caller, received, 20ms);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status_from_wait(status), 0);
  ::close(caller);
  TelnetData client;
  const std::string data = client.feed(received);
  EXPECT_NE(data.find(std::string(80, 'a') + "\r\n" + std::string(80, 'b')), std::string::npos)
      << "the first screen was not drawn for the window the client reported";
}

}  // namespace
}  // namespace lumen::test
