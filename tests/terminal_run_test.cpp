// The screen-test harness itself, driven with /bin/sh so it can be trusted
// before the real programs are run through it.
#include <iconv.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kEsc = "\x1b";

RunOptions in(const Board& board, std::string locale = "C.UTF-8") {
  RunOptions options;
  options.dir = board.path();
  options.locale = std::move(locale);
  return options;
}

TerminalRun shell(const std::string& script, RunOptions options) {
  return TerminalRun("/bin/sh", {"-c", script}, std::move(options));
}

// The child prints exactly `bytes` and exits.
TerminalRun print(const std::string& bytes, RunOptions options) {
  return TerminalRun("/bin/sh", {"-c", "printf '%s' \"$1\"", "sh", bytes}, std::move(options));
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string at(int row, int col) { return kEsc + "[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

TEST(TerminalRunScreen, SgrGivesDosColourNumbers) {
  struct Case {
    std::string sgr;
    int fg, bg;
  };
  const std::vector<Case> cases = {
      {"0;1;33;44", 14, 1},        // bold brown is yellow; blue background
      {"0;5;31;40", 20, 0},        // blinking red
      {"0;30;103", 0, 14},         // bright yellow background
      {"0;30;106", 0, 11},         // bright cyan background
      {"0", 7, 0},                 // defaults
      {"0;1", 15, 0},              // bold default foreground
      {"0;1;5;37;41", 31, 4},      // bold and blinking white on red
      {"0;34;42", 1, 2},
      {"0;36;45", 3, 5},
      {"0;32;46", 2, 3},
      {"0;35;47", 5, 7},
      {"0;1;94", 9, 0},            // bright blue: bold adds nothing to 8-15
      {"0;92", 10, 0},
      {"0;5;97", 31, 0},
      {"0;1;31;22", 4, 0},         // bold switched off again
      {"0;1;33;44;39;49", 15, 0},  // back to default colours, still bold
      {"0;7;32;41", 2, 4},         // reverse video keeps the cell's own colours
      {"0;38;5;200", -1, 0},       // 256-colour has no DOS number
  };
  Board board;
  std::string bytes;
  for (size_t i = 0; i < cases.size(); ++i) bytes += at(static_cast<int>(i) + 1, 1) + kEsc + "[" + cases[i].sgr + "mX";
  TerminalRun run = print(bytes, in(board));
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  for (size_t i = 0; i < cases.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    SCOPED_TRACE("ESC[" + cases[i].sgr + "m");
    EXPECT_EQ(run.text(row, 1, 1), "X");
    EXPECT_EQ(run.fg(row, 1), cases[i].fg);
    EXPECT_EQ(run.bg(row, 1), cases[i].bg);
  }
  EXPECT_EQ(run.fg(1, 2), 7) << "a cell never written keeps the defaults";
  EXPECT_EQ(run.bg(1, 2), 0);
  EXPECT_EQ(run.fg(26, 1), -1) << "off the screen";
}

TEST(TerminalRunScreen, PositionsRowsAndCursor) {
  Board board;
  TerminalRun run = print(kEsc + "[2J" + at(5, 10) + "Hello" + at(25, 80) + "Z" + at(3, 4) + "AB", in(board));
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_EQ(run.text(5, 10, 5), "Hello") << run.screen();
  EXPECT_EQ(run.row_text(5), std::string(9, ' ') + "Hello" + std::string(66, ' '));
  EXPECT_EQ(run.text(25, 80, 1), "Z");
  EXPECT_EQ(run.text(25, 80, 5), "Z") << "cut at the right edge";
  EXPECT_EQ(run.row_text(1), std::string(80, ' '));
  EXPECT_EQ(run.cursor(), std::make_pair(3, 6));
}

TEST(TerminalRunScreen, WindowSizeComesFromTheOptions) {
  Board board;
  RunOptions options = in(board);
  options.rows = 10;
  options.cols = 40;
  TerminalRun run = shell("stty size", options);
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_EQ(trimmed(run.row_text(1)), "10 40");
  EXPECT_EQ(run.row_text(1).size(), 40u);
  EXPECT_EQ(run.text(11, 1, 1), "");
}

// What glibc's own CP437 converter makes of one byte, for checking the harness's table.
std::string iconv_cp437(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no CP437 converter)";
  char in_byte = static_cast<char>(byte);
  char out[8] = {};
  char* in_p = &in_byte;
  char* out_p = out;
  size_t in_left = 1, out_left = sizeof out;
  const size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "(not converted)";
  return std::string(out, sizeof out - out_left);
}

TEST(TerminalRunCharset, CLocaleShowsEveryHighByteAsCp437) {
  Board board;
  std::string bytes;
  for (int row = 0; row < 8; ++row) {
    bytes += at(row + 1, 1);
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(0x80 + row * 16 + i);
  }
  TerminalRun run = print(bytes, in(board, "C"));
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  for (int row = 0; row < 8; ++row) {
    for (int i = 0; i < 16; ++i) {
      const auto byte = static_cast<unsigned char>(0x80 + row * 16 + i);
      EXPECT_EQ(run.text(row + 1, i + 1, 1), iconv_cp437(byte)) << "byte 0x" << std::hex << int{byte};
    }
  }
  EXPECT_EQ(run.cursor(), std::make_pair(8, 17)) << "no byte moved the cursor";
}

TEST(TerminalRunCharset, HighBytesAreCharactersNotControls) {
  struct Case {
    std::string locale, bytes, shown;
    int fg;
  };
  const std::vector<Case> cases = {
      {"C", "\333\337", "█▀", 7},
      {"C", "\334\260\263\200\377", "▄░│Ç\u00A0", 7},
      {"C", "\23331m", "¢31m", 7},                       // 0x9B is not a CSI
      {"C", "a\205b", "aàb", 7},                         // 0x85 is not a new line
      {"C", kEsc + "[1;31m\333", "█", 12},               // escapes still work around CP437
      {"C", "é", "├⌐", 7},                               // UTF-8 bytes read as CP437
      {"POSIX", "\311\315\273", "╔═╗", 7},
      {"C.UTF-8", "█▀é", "█▀é", 7},                      // UTF-8 locale: bytes pass unchanged
      {"en_US.utf8", "\xe2\x94\x82", "│", 7},
      {"C.UTF-8", kEsc + "[1;31m\xe2\x96\x88", "█", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale + " " + c.shown);
    Board board;
    TerminalRun run = print(c.bytes, in(board, c.locale));
    ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
    EXPECT_EQ(run.row_text(1), padded(c.shown)) << run.screen();
    EXPECT_EQ(run.fg(1, 1), c.fg);
    EXPECT_EQ(run.output(), c.bytes) << "output() keeps the raw bytes";
  }
}

TEST(TerminalRunInput, SendReachesTheChild) {
  Board board;
  TerminalRun run = shell("read x; echo \"[$x]\"", in(board));
  run.settle();
  run.send("hello\r");
  EXPECT_TRUE(run.wait_for_text(2, 1, "[hello]")) << run.screen();
  EXPECT_EQ(trimmed(run.row_text(1)), "hello") << "the terminal echoes in cooked mode";
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalRunInput, RawModeGetsTheBytesUnchanged) {
  Board board;
  TerminalRun run = shell("stty raw -echo; head -c 5 | od -An -tx1", in(board));
  run.settle();
  run.send(kEsc + "[A\r\x7f");
  EXPECT_TRUE(run.wait_for_text(1, 1, " 1b 5b 41 0d 7f")) << run.screen();
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalRunLifecycle, HangUpEndsAChildBlockedOnRead) {
  struct Case {
    std::string script;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"read x; echo got >&2", 128 + SIGHUP, ""},                    // killed by the hang-up signal
      {"trap '' HUP; read x; echo \"read=$?\" >&2", 0, "read=1\n"},  // or sees end of input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Board board;
    TerminalRun run = shell(c.script, in(board));
    run.settle();
    ASSERT_TRUE(run.running());
    run.hang_up();
    EXPECT_EQ(run.wait_exit(), c.status);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.error_output(), c.err);
  }
}

TEST(TerminalRunLifecycle, WaitExitGivesStatusOr128PlusSignal) {
  struct Case {
    std::string script;
    int status;
  };
  const std::vector<Case> cases = {
      {"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + 15}, {"kill -KILL $$", 128 + 9}, {"kill -HUP $$", 128 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Board board;
    TerminalRun run = shell(c.script, in(board));
    EXPECT_EQ(run.wait_exit(), c.status);
  }
}

TEST(TerminalRunLifecycle, WaitExitTimesOutWhileTheChildWaitsForInput) {
  Board board;
  TerminalRun run = shell("read x; exit 7", in(board));
  EXPECT_EQ(run.wait_exit(std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_TRUE(run.running());
  run.send("\r");
  EXPECT_EQ(run.wait_exit(), 7);
}

TEST(TerminalRunLifecycle, ProgramThatCannotRunExits127AndSaysWhy) {
  Board board;
  TerminalRun run("/nonexistent/LUMEN-X", {}, in(board));
  EXPECT_EQ(run.wait_exit(), 127);
  EXPECT_NE(run.error_output().find("/nonexistent/LUMEN-X"), std::string::npos) << run.error_output();
}

bool gone_or_zombie(pid_t pid) {
  const std::string all = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = all.rfind(')');
  return paren == std::string::npos || all.compare(paren, 3, ") Z") == 0;
}

TEST(TerminalRunLifecycle, DestructorKillsTheProgramFaketimeStarted) {
  Board board;
  RunOptions options = in(board);
  options.faketime = "1993-12-25 12:00:00";
  pid_t program = 0;
  {
    // Ignores the hang-up, so only a kill of the whole process group ends it.
    TerminalRun run = shell("trap '' HUP; echo $$ >pid.tmp; mv pid.tmp pid; while :; do sleep 1; done", options);
    ASSERT_TRUE(run.wait_until([&] { return board.exists("pid"); })) << run.error_output();
    program = std::stoi(board.read("pid"));
    ASSERT_NE(program, run.pid()) << "faketime runs the program as its own child";
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!gone_or_zombie(program) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool ended = gone_or_zombie(program);
  if (!ended) kill(program, SIGKILL);
  EXPECT_TRUE(ended);
}

TEST(TerminalRunOutput, StderrIsAPipeApartFromTheScreen) {
  Board board;
  TerminalRun run = shell("echo out; echo oops >&2; [ -t 0 ] && [ -t 1 ] && [ ! -t 2 ] && tty -s && echo tty-ok", in(board));
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_EQ(trimmed(run.row_text(1)), "out");
  EXPECT_EQ(trimmed(run.row_text(2)), "tty-ok");
  EXPECT_EQ(run.output(), "out\r\ntty-ok\r\n");
  EXPECT_EQ(run.error_output(), "oops\n");
}

TEST(TerminalRunEnvironment, DirectoryLocaleTermAndExtraVariables) {
  struct Case {
    std::vector<std::string> env;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "C|C|xterm|"},
      {{"LUMEN_EXTRA=a b", "TERM=ansi"}, "C|C|ansi|a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Board board;
    RunOptions options = in(board, "C");
    options.env = c.env;
    const std::string script = "pwd; echo \"$LC_ALL|$LANG|$TERM|$LUMEN_EXTRA\"";
    TerminalRun run = shell(script, options);
    ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
    EXPECT_EQ(trimmed(run.row_text(1)), std::filesystem::canonical(board.path()).string());
    EXPECT_EQ(trimmed(run.row_text(2)), c.expected);
    const PipedResult piped = run_piped("sh", {"-c", script}, options, "");
    EXPECT_EQ(piped.out, std::filesystem::canonical(board.path()).string() + "\n" + c.expected + "\n");
  }
}

TEST(TerminalRunSettle, WaitsWhileTheChildComputesSilently) {
  Board board;
  TerminalRun run = shell("printf 'busy'; i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; echo ' done'; read x",
                          in(board));
  run.settle();
  EXPECT_EQ(trimmed(run.row_text(1)), "busy done") << "settle() returned before the child waited for input";
  EXPECT_TRUE(run.running());
}

// The waits for a condition: each holds on until what it looks for is there,
// whatever comes before it, and gives up at its timeout.
TEST(TerminalRunWait, TextCursorAndScreenTextArriveLate) {
  Board board;
  TerminalRun run = shell("printf 'one'; sleep 0.2; printf '" + at(4, 7) + "two" + at(9, 3) +
                              "'; sleep 0.2; printf 'three'; read x",
                          in(board));
  EXPECT_TRUE(run.wait_for_text(4, 7, "two")) << run.screen();
  EXPECT_TRUE(run.wait_for_screen_text("three")) << run.screen();
  EXPECT_EQ(run.text(9, 3, 5), "three");
  EXPECT_TRUE(run.wait_for_cursor(9, 8)) << run.screen();
  EXPECT_FALSE(run.wait_for_cursor(1, 1, std::chrono::milliseconds(100))) << "the cursor never goes back there";
  EXPECT_FALSE(run.wait_for_screen_text("four", std::chrono::milliseconds(100)));
  EXPECT_FALSE(run.wait_for_text(4, 7, "twice", std::chrono::milliseconds(100)));
  EXPECT_TRUE(run.running());
}

TEST(TerminalRunWait, ScreenTextWithinARowOnly) {
  Board board;
  RunOptions options = in(board);
  options.cols = 10;
  TerminalRun run = print("abcdefghijKLMNO", options);  // wraps after column 10
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_TRUE(run.wait_for_screen_text("KLM", std::chrono::milliseconds(100)));
  EXPECT_FALSE(run.wait_for_screen_text("ijKL", std::chrono::milliseconds(100))) << "a text split over two rows";
}

// The condition holds at once, yet the child goes on computing and printing
// before it reads: the wait lasts until it reads.
TEST(TerminalRunWait, InputIsAwaitedPastTheCondition) {
  Board board;
  TerminalRun run = shell("printf 'busy'; i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; printf ' done'; read x",
                          in(board));
  ASSERT_TRUE(run.wait_for_input([&] { return run.text(1, 1, 4) == "busy"; })) << run.screen();
  EXPECT_EQ(trimmed(run.row_text(1)), "busy done") << "returned before the child waited for input";
  EXPECT_TRUE(run.running());
}

TEST(TerminalRunWait, InputWaitNeedsItsConditionAndAcceptsTheEnd) {
  Board board;
  {
    // Waiting for input, but the condition never comes.
    TerminalRun run = shell("printf 'prompt> '; read x", in(board));
    EXPECT_FALSE(run.wait_for_input([&] { return run.text(1, 1, 5) == "never"; }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(run.running());
  }
  {
    // The condition, then the end: nothing more to wait for.
    TerminalRun run = shell("printf 'last words'; exit 3", in(board));
    EXPECT_TRUE(run.wait_for_input([&] { return run.text(1, 1, 10) == "last words"; })) << run.screen();
    EXPECT_EQ(run.wait_exit(std::chrono::milliseconds(0)), 3);
  }
  {
    // A condition that held once and was drawn over before the read must hold again.
    TerminalRun run = shell("printf 'first'; i=0; while [ $i -lt 50000 ]; do i=$((i+1)); done; printf '\\r     '; read x",
                            in(board));
    EXPECT_FALSE(run.wait_for_input([&] { return run.text(1, 1, 5) == "first"; }, std::chrono::milliseconds(500)))
        << run.screen();
    EXPECT_EQ(trimmed(run.row_text(1)), "");
  }
}

TEST(Faketime, BothRunnersStartTheClockAtTheGivenTime) {
  Board board;
  RunOptions options = in(board);
  options.faketime = "1993-12-25 12:00:00";
  TerminalRun run("date", {"+%m-%d-%Y"}, options);
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_EQ(trimmed(run.row_text(1)), "12-25-1993");
  const PipedResult piped = run_piped("date", {"+%m-%d-%Y"}, options, "");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "12-25-1993\n");
}

TEST(RunPiped, FeedsStdinAndCapturesBothStreams) {
  Board board;
  const PipedResult r = run_piped("/bin/sh", {"-c", "tr a-z A-Z; echo err >&2; exit 4"}, in(board), "hello\r\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "HELLO\r\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(RunPiped, LargeInputWhetherReadOrNot) {
  Board board;
  const std::string megabyte(1 << 20, 'x');
  const PipedResult counted = run_piped("wc", {"-c"}, in(board), megabyte);
  EXPECT_EQ(counted.status, 0);
  EXPECT_EQ(counted.out, "1048576\n");
  // The child stops reading early: the rest of the input is dropped, the test goes on.
  const PipedResult quit = run_piped("/bin/sh", {"-c", "head -c 1 >/dev/null; exit 5"}, in(board), megabyte);
  EXPECT_EQ(quit.status, 5);
  const PipedResult killed = run_piped("/bin/sh", {"-c", "kill -TERM $$"}, in(board), "");
  EXPECT_EQ(killed.status, 128 + 15);
}

TEST(RunPiped, HasNoTerminal) {
  Board board;
  const PipedResult r = run_piped(
      "/bin/sh", {"-c", "[ -t 0 ] || [ -t 1 ] && echo tty; (: </dev/tty) 2>/dev/null && echo ctty; echo none"},
      in(board), "");
  EXPECT_EQ(r.out, "none\n");
}

TEST(Board, HoldsExactBytesAndIsRemovedWithEverythingInIt) {
  std::string path;
  {
    Board source;
    source.write("SCREEN.1", "one\r\n");
    source.write("SCREEN.2", std::string("\0\xff\x1a", 3));
    std::filesystem::create_directory(source.path() + "/sub");
    std::ofstream(source.path() + "/sub/inner") << "x";

    Board board;
    path = board.path();
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string parent = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    EXPECT_EQ(path.rfind(parent + "/lumen-board-", 0), 0u) << path;
    EXPECT_NE(path, source.path());

    board.write("SCREEN.1", "old contents that are longer");
    board.copy_from(source.path());
    EXPECT_EQ(board.read("SCREEN.1"), "one\r\n");
    EXPECT_EQ(board.read("SCREEN.2"), std::string("\0\xff\x1a", 3));
    EXPECT_FALSE(board.exists("sub"));
    EXPECT_FALSE(board.exists("missing"));

    TerminalRun run = shell("mkdir -p deep/er && printf 'x\\r\\n' >deep/er/file", in(board));
    ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
    EXPECT_EQ(board.read("deep/er/file"), "x\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace lumen::test
