// The options both programs read before the command tail, through the real
// programs: what they print, their status, and that a run that only answers
// an option leaves the board alone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

using namespace std::chrono_literals;

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";

std::map<std::string, std::string> files_of(const Board& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(board.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = board.read(name);
  }
  return files;
}

void logon_board(Board& board) {
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "SCREEN 1");
  board.write("W2.ANS", "SCREEN 2");
}

// --help, --version and bad options are answered before anything else: the
// logon never runs, the rotation never moves, no file appears.
TEST(Options, AnsweredWithoutTouchingTheBoard) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string out;     // the start of what is printed on stdout
    std::string err;     // what is printed on stderr
  };
  const Case cases[] = {
      {LUMEN3_PATH, {"--version"}, 0, "LUMEN-3 3.01\n", ""},
      {LUMSETUP_PATH, {"--version"}, 0, "LUMSETUP 3.01\n", ""},
      {LUMEN3_PATH, {"--help"}, 0, "Usage: LUMEN-3 ", ""},
      {LUMSETUP_PATH, {"--help"}, 0, "Usage: LUMSETUP ", ""},
      {LUMEN3_PATH, {"--help", "/A"}, 0, "Usage: LUMEN-3 ", ""},
      {LUMEN3_PATH, {"--bogus"}, 2, "", "LUMEN-3: unknown option '--bogus'\n"},
      {LUMEN3_PATH, {"--charset=latin1"}, 2, "", ""},
      {LUMEN3_PATH, {"--idle=0"}, 2, "", ""},
      {LUMEN3_PATH, {"--baud=100"}, 2, "", ""},
      {LUMEN3_PATH, {"--socket=x"}, 2, "", ""},
      {LUMEN3_PATH, {"--socket=0"}, 2, "", ""},  // a pipe, no socket
      {LUMSETUP_PATH, {"--baud=9600"}, 2, "", ""},
      {LUMEN3_PATH, {"--dropfile=missing.sys"}, 1, "", "LUMEN-3: missing.sys: file not found\n"},
      {LUMEN3_PATH, {"--dropfile=\x1b[2J\x9b" "31m\n.sys"}, 1, "", "LUMEN-3: \\x1B[2J\\x9B31m\\x0A.sys: file not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args[0]);
    Board board;
    logon_board(board);
    board.write("short.sys", "2\r\n");
    const auto before = files_of(board);
    RunOptions options = in(board);
    const PipedResult result = run_piped(c.program, c.args, options, "\r\r\r");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(result.out, "");
    }
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err);
    }
    if (c.status == 2) {
      // One line naming the program and the option.
      EXPECT_EQ(result.err.rfind(c.program == LUMEN3_PATH ? "LUMEN-3: " : "LUMSETUP: ", 0), 0u) << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    EXPECT_EQ(files_of(board), before);
  }
}

// A socket open on `fd` in this process (and so in its children): a
// listening TCP socket, a UDP socket, connected or not, or a TCP socket
// never connected. Closed at the end of the scope.
struct OddSocket {
  explicit OddSocket(const std::string& kind) {
    const bool udp = kind.starts_with("UDP");
    fd = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);  // inherited: no SOCK_CLOEXEC
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (kind == "TCP never connected") return;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    if (kind == "TCP listening") {
      EXPECT_EQ(::listen(fd, 1), 0);
    }
    if (kind == "UDP connected") {
      socklen_t size = sizeof loopback;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&loopback), &size);
      EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&loopback), size), 0);
    }
  }
  ~OddSocket() { ::close(fd); }
  int fd = -1;
};

// A host's mistake with --socket is no hang-up: a socket that is no
// caller's connection is a bad option value (status 2, one line). Named in a
// DOOR32.SYS it is no socket of the caller's, and the caller is on stdin and
// stdout, as with a handle that is no socket at all.
TEST(Options, SocketMustBeAConnectedStream) {
  for (const std::string kind : {"TCP listening", "TCP never connected", "UDP", "UDP connected"}) {
    SCOPED_TRACE(kind);
    OddSocket odd(kind);
    ASSERT_GE(odd.fd, 0);
    const std::string option = "--socket=" + std::to_string(odd.fd);
    for (const std::string program : {LUMEN3_PATH, LUMSETUP_PATH}) {
      Board board;
      logon_board(board);
      const auto before = files_of(board);
      RunOptions options = in(board);
      const PipedResult result = run_piped(program, {option}, options, "\r");
      EXPECT_EQ(result.status, 2) << program;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, (program == LUMEN3_PATH ? "LUMEN-3: " : "LUMSETUP: ") + option +
                                ": not a connected stream socket\n");
      EXPECT_EQ(files_of(board), before);
    }
    Board board;
    logon_board(board);
    board.write("DOOR32.SYS", "2\r\n" + std::to_string(odd.fd) + "\r\n38400\r\nTest BBS\r\n");
    RunOptions options = in(board);
    const PipedResult result = run_piped(LUMEN3_PATH, {"--dropfile=DOOR32.SYS"}, options, "\r");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("SCREEN 1"), std::string::npos) << "the screen goes to stdout";
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// A caller who reset the connection before the door started is gone, not a
// host's mistake: the door ends quietly, as at any hang-up.
TEST(Options, SocketResetBeforeTheStartIsAHangUp) {
  for (const std::string program : {LUMEN3_PATH, LUMSETUP_PATH}) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t size = sizeof loopback;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&loopback), &size), 0);
    const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&loopback), size), 0);
    const int door_end = ::accept(listener, nullptr, nullptr);  // inherited: no SOCK_CLOEXEC
    ASSERT_GE(door_end, 0);
    const linger reset{1, 0};  // closing with no linger sends a reset
    ASSERT_EQ(::setsockopt(caller, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    ::close(caller);
    Board board;
    logon_board(board);
    const auto before = files_of(board);
    const PipedResult result = run_piped(program, {"--socket=" + std::to_string(door_end)}, in(board), "\r");
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files_of(board), before);
    ::close(door_end);
    ::close(listener);
  }
}

// A drop file that names no socket leaves the caller on stdin and stdout;
// one too short to say anything ends the program before it shows anything.
TEST(Options, DropFileWithoutASocketUsesTheTerminal) {
  Board board;
  logon_board(board);
  board.write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nTest BBS\r\n");
  board.write("short.sys", "2\r\n");
  RunOptions options = in(board);
  {
    TerminalRun run(LUMEN3_PATH, {"--dropfile=" + board.path() + "/door32.sys"}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, "SCREEN 1")) << run.screen();
    run.send("\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
  {
    TerminalRun run(LUMEN3_PATH, {"--dropfile=short.sys"}, options);
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_EQ(run.output(), "");
    EXPECT_NE(run.error_output().find("LUMEN-3: short.sys: "), std::string::npos) << run.error_output();
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// What follows the options is the command tail as before: "--" ends them,
// and so does the first word that is no option.
TEST(Options, TheTailFollowsTheOptions) {
  Board board;
  logon_board(board);
  board.write("WHO.REG", "Marla Quenby\r\nEND\r\n");
  RunOptions options = in(board);
  struct Case {
    std::vector<std::string> args;
    int row, col;
    std::string text;
  };
  const Case cases[] = {
      {{"--charset=cp437", "/R"}, 3, 1, "Marla Quenby"},
      {{"--", "/r"}, 3, 1, "Marla Quenby"},
      {{"--telnet=off", "--", "--help"}, 2, 1, "SCREEN"},  // "--help" as a tail is no option: the logon runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TerminalRun run(LUMEN3_PATH, c.args, options);
    EXPECT_TRUE(run.wait_until([&] { return run.screen().find(c.text) != std::string::npos; })) << run.screen();
  }
}

// --idle: no key for that long at a prompt ends the program as a hang-up:
// status 0, nothing more written, the rotation where it was.
TEST(Options, IdleEndsAWaitAsAHangUp) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "SCREEN 1");
  RunOptions options = in(board);
  TerminalRun run(LUMEN3_PATH, {"--idle=1"}, options);
  ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion)) << run.screen();
  run.send("Y");  // a key starts the wait afresh
  const auto status = run.wait_exit(10s);
  ASSERT_TRUE(status.has_value()) << "still waiting";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  EXPECT_EQ(run.output().find("SCREEN 1"), std::string::npos);
  EXPECT_EQ(run.error_output(), "");

  // Without the option the same wait goes on.
  TerminalRun patient(LUMEN3_PATH, {}, options);
  ASSERT_TRUE(patient.wait_for_text(2, 1, kQuestion)) << patient.screen();
  EXPECT_FALSE(patient.wait_exit(2500ms).has_value());
}

// --idle counts keys, not bytes: a NUL, a cursor report or an unknown
// sequence every half second is no key and does not keep the caller on.
TEST(Options, IdleCountsKeysNotBytes) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", "SCREEN 1");
  RunOptions options = in(board);
  TerminalRun run(LUMEN3_PATH, {"--idle=2"}, options);
  ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion)) << run.screen();
  const std::vector<std::string> noise = {std::string(1, '\0'), "\x1b[12;40R", "\x1b[99x"};
  std::optional<int> status;
  for (int i = 0; i < 14 && !status; ++i) {  // 7 s of noise
    run.send(noise[static_cast<std::size_t>(i) % noise.size()]);
    status = run.wait_exit(500ms);
  }
  ASSERT_TRUE(status.has_value()) << "the noise kept the caller on";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
  EXPECT_EQ(run.error_output(), "");
}

// At the end of input (stdin a pipe that is closed) a paced screen goes out
// whole, at its pace, and the rotation moves on, as without --baud; the run
// then ends at the wait after it, quietly. Both runs send the same bytes.
TEST(Options, BaudAtEndOfInputShowsTheWholeScreenAsUnpacedDoes) {
  std::string screen = "\x1b[2J\x1b[H";
  for (int row = 1; row <= 4; ++row) screen += "row " + std::to_string(row) + std::string(40, '.') + "\r\n";
  screen += "THE END";  // 207 bytes: about 0.2 s at 9600 bits a second
  std::vector<std::string> outputs;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--baud=9600"}}) {
    SCOPED_TRACE(args.empty() ? "unpaced" : args[0]);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    board.write("W1.ANS", screen);
    RunOptions options = in(board);
    const PipedResult result = run_piped(LUMEN3_PATH, args, options, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(screen), std::string::npos) << result.out;
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    outputs.push_back(result.out);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// --baud: a screen drawn at modem speed; a key while it draws finishes it at
// once and is used up, so the wait after it still waits.
TEST(Options, BaudKeyFinishesTheScreenAndIsUsedUp) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  std::string screen = "\x1b[2J\x1b[H";
  for (int row = 1; row <= 20; ++row) screen += "row " + std::to_string(row) + std::string(60, '.') + "\r\n";
  screen += "THE END";
  board.write("W1.ANS", screen);  // 1,340 bytes: about 45 s at 300 bits a second
  RunOptions options = in(board);
  TerminalRun run(LUMEN3_PATH, {"--baud=300"}, options);
  ASSERT_TRUE(run.wait_for_text(1, 1, "row 1")) << run.screen();
  EXPECT_EQ(run.screen().find("row 3"), std::string::npos) << "not paced: " << run.screen();
  run.send("x");
  ASSERT_TRUE(run.wait_for_text(21, 1, "THE END", 3s)) << run.screen();
  run.wait_for_input([&] { return run.text(21, 1, 7) == "THE END"; });
  EXPECT_TRUE(run.running()) << "the key also answered the wait";
  EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  run.send("\r");
  EXPECT_EQ(run.wait_exit(), 0);
}

// --baud: keys that come in one packet with the key that finishes the screen
// are not used up with it: they wait for the next prompt, as keys typed
// ahead do, so the Enter among them answers the wait after the screen.
TEST(Options, BaudKeysTypedWithTheOneThatFinishesTheScreenAnswerTheNextPrompt) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"CR CR", "\r\r"},
      {"CR NUL CR NUL", std::string("\r\0\r\0", 4)},
      {"CR LF CR LF", "\r\n\r\n"},
      {"x CR", "x\r"},
  };
  std::string screen = "\x1b[2J\x1b[H";
  for (int row = 1; row <= 20; ++row) screen += "row " + std::to_string(row) + std::string(60, '.') + "\r\n";
  screen += "THE END";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    board.write("W1.ANS", screen);  // about 45 s at 300 bits a second
    TerminalRun run(LUMEN3_PATH, {"--baud=300"}, in(board));
    ASSERT_TRUE(run.wait_for_text(1, 1, "row 1")) << run.screen();
    run.send(c.keys);
    EXPECT_EQ(run.wait_exit(5s), 0) << "the wait after the screen was not answered: " << run.screen();
        EXPECT_NE(run.output().find("THE END"), std::string::npos) << "the screen was not finished";
    EXPECT_NE(run.output().find("the logon screen rotator"), std::string::npos) << "no closing banner";
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// Ctrl-C and a hang-up while a paced screen draws end the program at once.
TEST(Options, BaudCtrlCAndHangUpEndAtOnce) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  board.write("W1.ANS", std::string(3000, 'z'));
  RunOptions options = in(board);
  {
    TerminalRun run(LUMEN3_PATH, {"--baud=300"}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, "zz")) << run.screen();
    run.send("\x03");
    EXPECT_EQ(run.wait_exit(2s), 128 + 2);
  }
  {
    TerminalRun run(LUMEN3_PATH, {"--baud=300"}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, "zz")) << run.screen();
    run.hang_up();
    EXPECT_EQ(run.wait_exit(2s), 0);
  }
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

}  // namespace
}  // namespace lumen::test
