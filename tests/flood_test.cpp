// A caller who floods the line: the door's memory stays bounded, its screen
// goes out whole and at full speed, a Ctrl-C still ends it and keys typed
// ahead within the bound are still answered. A caller whose line stalls is
// given up after --idle. The door runs on a loopback
// socket (it speaks telnet there) or on a pseudo-terminal; a thread of the
// test floods its input while the test reads what it sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/lines.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace lumen::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Peak resident size the door must stay under, whatever the flood.
constexpr long kBoundKiB = 16 * 1024;

enum class Line { socket, pty };

std::string line_name(const testing::TestParamInfo<Line>& info) {
  return info.param == Line::socket ? "Socket" : "Pty";
}

// LUMEN-3 on the door's end of a socket or a pty; the test holds the other.
class FloodedDoor {
 public:
  FloodedDoor(const Board& board, std::vector<std::string> args, Line line, const std::string& locale = "C") {
    int door = -1;
    if (line == Line::socket) {
      std::tie(door, caller_) = tcp_pair();
      // Small buffers, as a slow link has: the screen cannot sit whole in
      // them, so the door writes it while the flood comes in.
      const int size = 1 << 16;
      setsockopt(door, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    } else {
      std::tie(caller_, door) = open_pty();
    }
    if (door < 0 || caller_ < 0) throw std::runtime_error("no line for the door");
    RunOptions options = in(board);
    options.locale = locale;
    Launch launch = prepare(LUMEN3_PATH, args, options);
    launch.point();
    const bool pty = line == Line::pty;
    pid_ = spawn(launch, [door, pty] {
      if (pty) ioctl(door, TIOCSCTTY, 0);
      dup2(door, 0);
      dup2(door, 1);
    });
    ::close(door);
    fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
  }
  ~FloodedDoor() {
    stop_flood();
    if (pid_ > 0 && !status_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) ::close(caller_);
  }
  FloodedDoor(const FloodedDoor&) = delete;
  FloodedDoor& operator=(const FloodedDoor&) = delete;

  // Sends `unit` over and over, as fast as the line takes it, until stop_flood().
  void start_flood(std::string unit) {
    flooding_ = true;
    flood_ = std::thread([this, unit = std::move(unit)] {
      std::string bytes;
      while (bytes.size() < (1u << 16)) bytes += unit;
      while (flooding_) {
        // A socket whose door is gone takes nothing, without a SIGPIPE.
        ssize_t n = ::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(caller_, bytes.data(), bytes.size());
        if (n > 0) {
          flooded_ += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          return;  // the door is gone
        } else {
          pollfd out{caller_, POLLOUT, 0};
          ::poll(&out, 1, 10);
        }
      }
    });
  }
  void stop_flood() {
    flooding_ = false;
    if (flood_.joinable()) flood_.join();
  }
  std::size_t flooded() const { return flooded_; }

  void send(std::string_view bytes) { send_all(caller_, bytes); }

  // The caller's side of the line ends: a socket shut for writing (the door
  // reads the end of its input, and could still write), a pty's line dropped.
  void end_input() {
    if (::shutdown(caller_, SHUT_WR) == 0) return;
    ::close(caller_);
    caller_ = -1;
  }

  // Reads until `text` arrived (true) or the time is up.
  bool read_until(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t from = 0;
    while (received_.find(text, from) == std::string::npos) {
      from = received_.size() > text.size() ? received_.size() - text.size() : 0;
      if (Clock::now() >= deadline || !pump(20)) {
        if (Clock::now() >= deadline || ended()) return received_.find(text, from) != std::string::npos;
      }
    }
    return true;
  }
  // Reads whatever comes for `how_long`.
  void read_for(std::chrono::milliseconds how_long) {
    const auto deadline = Clock::now() + how_long;
    while (Clock::now() < deadline) pump(20);
  }

  // The exit status (128 + signal when killed), reading what comes meanwhile.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ended()) {
      if (Clock::now() >= deadline) return std::nullopt;
      pump(20);
    }
    return status_;
  }

  // The exit status without reading anything: a caller who stopped reading.
  std::optional<int> wait_exit_unread(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ended()) {
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    return status_;
  }

  std::optional<long> peak_rss_kib() const { return peak_rss_of_tree(pid_); }
  const std::string& received() const { return received_; }

 private:
  bool pump(int timeout_ms) {
    if (caller_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
      return false;
    }
    return receive(caller_, received_, std::chrono::milliseconds(timeout_ms));
  }
  bool ended() {
    int status = 0;
    if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status_from_wait(status);
    return status_.has_value();
  }

  int caller_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string received_;
  std::thread flood_;
  std::atomic<bool> flooding_{false};
  std::atomic<std::size_t> flooded_{0};
};

void expect_bounded(const FloodedDoor& door, const std::string& what) {
  const std::optional<long> peak = door.peak_rss_kib();
  ASSERT_TRUE(peak.has_value()) << what << ": the door ended before its memory was read";
  std::printf("[ memory ] %s: peak %ld KiB after %zu bytes of flood\n", what.c_str(), *peak, door.flooded());
#if !defined(__SANITIZE_ADDRESS__)  // sanitizer builds keep freed memory aside
  EXPECT_LT(*peak, kBoundKiB) << what;
#endif
}

constexpr std::size_t kScreenBytes = 8u << 20;

// No question, no dates: the screen comes at once, then the wait for Enter.
void board_with_a_large_screen(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", std::string(kScreenBytes, 'z') + "THE END");
}

// The whole screen arrived, byte for byte, in one stretch.
void expect_whole_screen(const std::string& received) {
  const std::size_t end = received.find("THE END");
  ASSERT_NE(end, std::string::npos);
  ASSERT_GE(end, kScreenBytes);
  EXPECT_EQ(received.find_first_not_of('z', end - kScreenBytes), end) << "the screen came broken";
  EXPECT_NE(received[end - kScreenBytes - 1], 'z') << "more of the screen than it holds";
}

class Flood : public testing::TestWithParam<Line> {};

// The caller floods keys from the start, through the 8 MiB screen and at the
// wait after it, then presses Ctrl-C: the screen arrives whole, the door
// stays small, and the Ctrl-C still ends it. (In a UTF-8 locale the screen
// goes out in the most pieces, each followed by a read.)
TEST_P(Flood, LargeScreenGoesOutWholeAndCtrlCStillEnds) {
  Board board;
  board_with_a_large_screen(board);
  FloodedDoor door(board, {}, GetParam(), "C.UTF-8");
  door.start_flood("x");
  ASSERT_TRUE(door.read_until("THE END", 30s)) << door.received().size() << " bytes came";
  door.read_for(1500ms);  // the flood goes on at the wait
  expect_bounded(door, "keys flooded through a large screen");
  door.stop_flood();
  door.send("\x03");
  EXPECT_EQ(door.wait_exit(20s), 128 + SIGINT) << "Ctrl-C after the flood";
  expect_whole_screen(door.received());
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// A Ctrl-C amid the flood, while the screen goes out, ends the door before
// the screen is through, however many keys came before it.
TEST_P(Flood, CtrlCAmidTheFloodEndsTheScreen) {
  Board board;
  board_with_a_large_screen(board);
  FloodedDoor door(board, {}, GetParam());
  ASSERT_TRUE(door.read_until("zzzzzzzz", 10s)) << door.received();
  door.start_flood(std::string(5000, 'x') + "\x03");
  EXPECT_EQ(door.wait_exit(20s), 128 + SIGINT);
  door.stop_flood();
  EXPECT_EQ(door.received().find("THE END"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

// The character set probe waits half a second for its answer: a flood then
// costs no memory either, and a Ctrl-C after it ends the door at the question.
TEST_P(Flood, ProbeWaitStaysBounded) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "SCREEN 1");
  FloodedDoor door(board, {"--charset=auto"}, GetParam());
  door.start_flood("x");
  ASSERT_TRUE(door.read_until("Login Screen?", 10s)) << door.received();
  door.read_for(1s);
  expect_bounded(door, "keys flooded through the probe");
  door.stop_flood();
  door.send("\x03");
  EXPECT_EQ(door.wait_exit(20s), 128 + SIGINT);
  EXPECT_EQ(door.received().find("SCREEN 1"), std::string::npos);
}

// Keys typed ahead within the bound are answered at the next prompt as
// ever: thousands of keys and an Enter typed before the screen answer the
// wait after it.
TEST_P(Flood, TypeAheadWithinTheBoundAnswersTheNextPrompt) {
  Board board;
  board_with_a_large_screen(board);
  FloodedDoor door(board, {}, GetParam());
  door.send(std::string(3000, 'x') + "\r");
  ASSERT_TRUE(door.read_until("the home of Lumen", 30s)) << door.received().size() << " bytes came";
  EXPECT_EQ(door.wait_exit(10s), 0);
  expect_whole_screen(door.received());
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, Flood, testing::Values(Line::socket, Line::pty), line_name);

class StalledLine : public testing::TestWithParam<Line> {};

// A caller whose line takes nothing more (a closed socket window, a pty
// nobody reads) is given up after --idle as a hang-up: status 0, the
// rotation where it was. Without --idle the door waits on.
TEST_P(StalledLine, IdleEndsTheWaitForAFullLine) {
  Board board;
  board_with_a_large_screen(board);
  FloodedDoor idle(board, {"--idle=1"}, GetParam());
  EXPECT_EQ(idle.wait_exit_unread(10s), 0) << "still waiting on the line";
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");

  FloodedDoor patient(board, {}, GetParam());
  EXPECT_FALSE(patient.wait_exit_unread(2500ms).has_value());
  ASSERT_TRUE(patient.read_until("THE END", 30s)) << "a slow caller still gets the screen";
  // The rotation moves on once the screen is out.
  for (const auto limit = Clock::now() + 5s; board.read("LAST.RAN") != "2\r\n" && Clock::now() < limit;) {
    patient.read_for(20ms);
  }
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

// While the door waits for a full line to take more, without --idle, it
// still hears the caller: a Ctrl-C ends it at once, and so does the end of
// the caller's input (a hang-up); either way the screen never reached the
// caller, so the position is given back.
TEST_P(StalledLine, CtrlCAndHangUpAreHeardWhileTheLineIsFull) {
  Board board;
  board_with_a_large_screen(board);
  {
    SCOPED_TRACE("Ctrl-C");
    FloodedDoor door(board, {}, GetParam());
    ASSERT_FALSE(door.wait_exit_unread(500ms).has_value()) << "the door did not wait for the line";
    door.send("\x03");
    EXPECT_EQ(door.wait_exit_unread(20s), 128 + SIGINT) << "Ctrl-C unheard while the line was full";
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
  {
    SCOPED_TRACE("hang-up");
    FloodedDoor door(board, {}, GetParam());
    ASSERT_FALSE(door.wait_exit_unread(500ms).has_value()) << "the door did not wait for the line";
    door.end_input();
    EXPECT_EQ(door.wait_exit_unread(20s), 0) << "the hang-up unheard while the line was full";
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  }
  EXPECT_EQ(board.names(), (std::vector<std::string>{".LAST.RAN.lock", "LAST.RAN", "LUMEN-A.CFG", "W1.ANS"}));
}

// Keys typed while the door waits for a full line are kept, not lost: an
// Enter typed then answers the wait after the screen.
TEST_P(StalledLine, KeysTypedWhileTheLineIsFullAnswerTheNextPrompt) {
  Board board;
  board_with_a_large_screen(board);
  FloodedDoor door(board, {}, GetParam());
  ASSERT_FALSE(door.wait_exit_unread(500ms).has_value()) << "the door did not wait for the line";
  door.send("\r");
  ASSERT_TRUE(door.read_until("the home of Lumen", 30s)) << door.received().size() << " bytes came";
  EXPECT_EQ(door.wait_exit(10s), 0);
  expect_whole_screen(door.received());
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledLine, testing::Values(Line::socket, Line::pty), line_name);

class PacedLine : public testing::TestWithParam<Line> {};

// --baud: a caller whose side of the line reads as ended while a screen is
// drawn at the line's pace has hung up. The door ends at once rather than
// draw the rest to nobody, and gives the position back.
TEST_P(PacedLine, TheEndOfTheCallersInputEndsTheScreenAtOnce) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", std::string(20000, 'z') + "THE END");  // about 80 s at 2400 bits a second
  FloodedDoor door(board, {"--baud=2400"}, GetParam());
  ASSERT_TRUE(door.read_until("zzzz", 10s)) << door.received();
  door.end_input();
  EXPECT_EQ(door.wait_exit(20s), 0) << "the screen went on being drawn";
  EXPECT_EQ(door.received().find("THE END"), std::string::npos);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, PacedLine, testing::Values(Line::socket, Line::pty), line_name);

}  // namespace
}  // namespace lumen::test
