// The door handed the caller's raw TCP socket, as WWIV's "none" mode, Magicka
// without Stdio and a DOOR32.SYS socket handle do: the test is the caller's
// telnet client on loopback, the door speaks telnet itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/host_caller.h"
#include "tests/support/board.h"

namespace lumen::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kWillEcho = "\xff\xfb\x01";
const std::string kWillSga = "\xff\xfb\x03";

enum class Handoff { stdin_socket, socket_option, drop_file };

// The door on one end of a loopback connection; the test holds the other.
class SocketDoor {
 public:
  SocketDoor(const Board& board, std::vector<std::string> args, Handoff handoff = Handoff::stdin_socket,
             std::string locale = "C", bool non_blocking = false) {
    auto [door, caller] = host_detail::tcp_pair();
    if (door < 0 || caller < 0) ADD_FAILURE() << "no loopback connection";
    caller_ = caller;
    if (non_blocking) fcntl(door, F_SETFL, fcntl(door, F_GETFL) | O_NONBLOCK);
    std::vector<std::string> argv = {LUMEN3_PATH};
    constexpr int kDoorFd = 5;
    if (handoff == Handoff::socket_option) argv.push_back("--socket=" + std::to_string(kDoorFd));
    if (handoff == Handoff::drop_file) argv.push_back("--dropfile=" + board.path() + "/door32.sys");
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(board.path().c_str()) != 0) _exit(126);
      if (handoff == Handoff::stdin_socket) {
        dup2(door, 0);
        dup2(door, 1);
      } else {
        host_detail::place_at(door, kDoorFd);  // stdio stays on /dev/null, as Synchronet's socket doors have it
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
      }
      setenv("LC_ALL", locale.c_str(), 1);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
    ::close(door);
  }
  ~SocketDoor() {
    if (caller_ >= 0) ::close(caller_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void send(std::string_view bytes) { ASSERT_EQ(::write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Reads until `text` has arrived (true) or the time is up.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    while (received_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms || !pump(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // Reads until the door closes its end; then its exit status.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        while (pump(50)) {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (Clock::now() > deadline) return std::nullopt;
      pump(20);
    }
  }

  void close_caller() {
    ::close(caller_);
    caller_ = -1;
  }

  const std::string& received() const { return received_; }

 private:
  bool pump(int timeout_ms) {
    if (caller_ < 0) return false;
    pollfd fd{caller_, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) return false;
    char bytes[65536];
    const ssize_t n = ::read(caller_, bytes, sizeof bytes);
    if (n <= 0) return false;
    received_.append(bytes, static_cast<std::size_t>(n));
    return true;
  }

  int caller_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string received_;
};

// The data bytes of what the door sent: its telnet commands (three bytes
// each, as a door sends them) left out, IAC IAC read as 0xFF.
std::string data_only(std::string_view bytes) {
  std::string data;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\xff') {
      data += bytes[i];
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\xff') {
      data += bytes[++i];
    } else {
      i += 2;
    }
  }
  return data;
}

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";

void logon_board(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "2\r\n");
  board.write("W2.ANS", "SCREEN 2 \xff\xdb end");
}

// What a telnet client says as soon as it connects, and again once it sees
// the door's offers: option requests, its window size and terminal type.
const std::string kClientChatter =
    "\xff\xfd\x03"                      // DO SUPPRESS-GO-AHEAD
    "\xff\xfb\x18"                      // WILL TERMINAL-TYPE
    "\xff\xfb\x1f"                      // WILL NAWS
    "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"  // NAWS 80x24
    "\xff\xfa\x18\x00XTERM\xff\xf0"     // TERMINAL-TYPE IS XTERM
    "\xff\xfd\x01"s;                    // DO ECHO

TEST(Socket, TelnetCommandsNeverBecomeTypedText) {
  for (const Handoff handoff : {Handoff::stdin_socket, Handoff::socket_option, Handoff::drop_file}) {
    SCOPED_TRACE(static_cast<int>(handoff));
    Board board;
    logon_board(board);
    board.write("door32.sys", "2\r\n5\r\n38400\r\nTest BBS\r\n1\r\nA Caller\r\nCaller\r\n10\r\n60\r\n1\r\n1\r\n");
    SocketDoor door(board, {}, handoff);
    ASSERT_TRUE(door.wait_for(kQuestion)) << door.received();
    const std::string greeting = door.received().substr(0, door.received().find(kQuestion));
    EXPECT_NE(greeting.find(kWillEcho), std::string::npos);
    EXPECT_NE(greeting.find(kWillSga), std::string::npos);
    // The caller's client negotiates, then answers n with CR NUL.
    door.send(kClientChatter);
    door.send(std::string("n\r\0", 3));
    ASSERT_EQ(door.wait_exit(), 0) << door.received();
    EXPECT_EQ(door.received().find("SCREEN 2"), std::string::npos) << "answered n, yet the screen came";
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    // Its own echo of the answer, and nothing typed from the chatter.
    const std::string received = data_only(door.received());
    const std::string after = received.substr(received.find(kQuestion) + kQuestion.size());
    EXPECT_EQ(after.substr(0, 1), "n");
    EXPECT_EQ(after.find("XTERM"), std::string::npos);
  }
}

TEST(Socket, ScreenBytesFFAreDoubledAndEnterEndsTheWait) {
  for (const std::string& enter : {std::string("\r\0", 2), std::string("\r\n")}) {
    Board board;
    logon_board(board);
    SocketDoor door(board, {});
    ASSERT_TRUE(door.wait_for(kQuestion)) << door.received();
    door.send(kClientChatter);
    door.send("Y" + enter);
    ASSERT_TRUE(door.wait_for(" end")) << door.received();
    EXPECT_NE(door.received().find("SCREEN 2 \xff\xff\xdb end"), std::string::npos);
    door.send(enter);
    ASSERT_EQ(door.wait_exit(), 0) << door.received();
    EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
    EXPECT_NE(door.received().find(" ["), std::string::npos);  // the closing banner
  }
}

// A host may hand its socket over non-blocking: a caller who reads slowly
// still gets the whole screen, and the rotation moves on.
TEST(Socket, NonBlockingSocketAndASlowReaderGetTheWholeScreen) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", std::string(16u << 20, 'z') + "THE END");
  SocketDoor door(board, {}, Handoff::socket_option, "C", true);
  std::this_thread::sleep_for(1s);  // the door fills the socket and finds it full
  ASSERT_TRUE(door.wait_for("THE END", 20s)) << door.received().size() << " bytes came";
  door.send("\r");
  ASSERT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// The client's interrupt key (IAC IP, as telnet's "send ip" sends it) is a
// Ctrl-C: the door ends at once, as by SIGINT, the rotation unmoved.
TEST(Socket, InterruptProcessEndsAsCtrlCDoes) {
  Board board;
  logon_board(board);
  SocketDoor door(board, {});
  ASSERT_TRUE(door.wait_for(kQuestion)) << door.received();
  door.send(kClientChatter);
  door.send("\xff\xf4");
  EXPECT_EQ(door.wait_exit(), 128 + SIGINT);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// The caller drops the connection at the question: the door ends quietly,
// changing nothing.
TEST(Socket, CallerClosingIsAHangUp) {
  Board board;
  logon_board(board);
  SocketDoor door(board, {});
  ASSERT_TRUE(door.wait_for(kQuestion)) << door.received();
  door.close_caller();
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

}  // namespace
}  // namespace lumen::test
