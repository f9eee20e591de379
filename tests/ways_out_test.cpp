// Keys that must not become typed text, and the ways a program ends early:
// Ctrl-C while a screen is still going out, an abort or a crash (the
// terminal given back first), and an idle menu that must not wake.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/programs.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {
namespace {

const std::string kQuestion = " Would you like to see the Login Screen? (Y/n) -> ";

// At the logon question the caller answers "N", with terminal noise in
// front: the answer must still be exactly "N", so no screen is shown and the
// rotation stays where it was.
TEST(Typing, SequencesWithNoiseNeverReachTheAnswer) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"an arrow key with a NUL inside", std::string("\x1b\0[A", 4) + "N\r"},
      {"NUL bytes all through", std::string("\0\x1b\0[\0A\0N\0\r\0", 11)},
      {"a device attributes report", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28cN\r"},
      {"a cursor position report", "\x1b[12;40RN\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "2\r\n");
    board.write("W2.ANS", "SCREEN 2");
    RunOptions options = in(board);
    TerminalRun run(LUMEN3_PATH, {}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion)) << run.screen();
    run.send(c.keys);
    ASSERT_EQ(run.wait_exit(), 0) << run.screen();
    EXPECT_EQ(run.output().find("SCREEN 2"), std::string::npos) << run.screen();
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
    EXPECT_EQ(run.text(1, 1, 2), " [") << run.screen();  // the closing banner
  }
}

// A host in front of the door (Talisman does) writes its own telnet replies
// into the door's input, in the middle of what the caller types: they are
// taken out, so the answer is "n" and an arrow key stays an arrow key.
TEST(Typing, TelnetCommandsInAPtysInputAreTakenOut) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "2\r\n");
  board.write("W2.ANS", "SCREEN 2");
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    RunOptions options = in(board);
    options.locale = locale;
    TerminalRun run(LUMEN3_PATH, {}, options);
    ASSERT_TRUE(run.wait_for_text(2, 1, kQuestion)) << run.screen();
    run.send(std::string("\xff\xfb\x00\xff\xfd\x00", 6));  // WILL BINARY, DO BINARY
    run.send("\x1b[\xff\xfd\x03" "D");                            // DO SGA inside a Left key
    run.send("n\xff\xfa\x1f" + std::string("\x00\x50\x00\x18", 4) + "\xff\xf0\r");  // NAWS
    ASSERT_EQ(run.wait_exit(), 0) << run.screen();
    EXPECT_EQ(run.output().find("SCREEN 2"), std::string::npos) << run.screen();
    EXPECT_EQ(board.read("LAST.RAN"), "2\r\n");
  }
}

// Ctrl-C typed while a large screen is going out ends the program before
// the rest of the screen is sent, and the rotation does not move on.
TEST(CtrlC, WhileAScreenIsSentEndsAtOnce) {
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    Board board;
    board.write("LUMEN-A.CFG", settings_lines("N", "N", "", "5", "Test Board"));
    board.write("LAST.RAN", "1\r\n");
    std::string screen;
    for (int i = 0; screen.size() < (8u << 20); ++i) {
      screen += "\x1b[1;33mline " + std::to_string(i) + "\r\n";
    }
    board.write("W1.ANS", screen);
    RunOptions options = in(board);
    options.locale = locale;
    TerminalRun run(LUMEN3_PATH, {}, options);
    ASSERT_TRUE(run.wait_until([&] { return run.output().size() > (64u << 10); })) << run.screen();
    run.send("\x03");
    const auto status = run.wait_exit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running after Ctrl-C";
    EXPECT_EQ(*status, 128 + SIGINT);
    EXPECT_LT(run.output().size(), screen.size() / 2) << "the rest of the screen went out";
    EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
    EXPECT_EQ(run.error_output(), "");
  }
}

// An abort or a crash at a prompt: the terminal's settings are given back
// before the program dies by the signal. The program runs under a shell that
// notes the settings before and after.
TEST(Crash, AbortAndSegmentationFaultGiveTheTerminalBack) {
  for (const int sig : {SIGABRT, SIGSEGV, SIGBUS}) {
    for (const std::string program : {LUMEN3_PATH, LUMSETUP_PATH}) {
      SCOPED_TRACE(program + " signal " + std::to_string(sig));
      Board board;
      Board notes;
      board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
      board.write("LAST.RAN", "1\r\n");
      RunOptions options = in(board);
      options.env = {"NOTES=" + notes.path(), "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0"};
      const std::string script =
          "ulimit -c 0; stty -g > \"$NOTES/before\"; "
          "sh -c 'echo $$ > \"$NOTES/pid\"; exec \"$0\"' \"$0\"; "
          "echo $? > \"$NOTES/status\"; stty -g > \"$NOTES/after\"; echo ENDED; read x";
      TerminalRun run("/bin/sh", {"-c", script, program}, options);
      const bool lumsetup = program == LUMSETUP_PATH;
      ASSERT_TRUE(lumsetup ? run.wait_for_text(12, 22, "1) File Creation")
                           : run.wait_for_text(2, 1, kQuestion))
          << run.screen();
      ASSERT_EQ(kill(std::stoi(notes.read("pid")), sig), 0);
      ASSERT_TRUE(run.wait_until([&] { return run.output().find("ENDED") != std::string::npos; },
                                 std::chrono::seconds(10)))
          << run.screen();
      EXPECT_EQ(notes.read("status"), std::to_string(128 + sig) + "\n");
      EXPECT_NE(notes.read("before"), "");
      EXPECT_EQ(notes.read("after"), notes.read("before"));
      EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
    }
  }
}

// Every other signal whose default action ends the program, sent at a
// prompt, also gives the terminal back before the program dies by it; the
// two that are ignored on purpose (SIGPIPE: a write to a closed line is seen
// as a hang-up; SIGXFSZ: a write past a file-size limit fails as on a full
// disk) leave the program at its prompt, in raw mode, until SIGTERM ends it.
TEST(Signal, EachThatEndsTheProgramGivesTheTerminalBackFirst) {
  std::vector<int> signals = {SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGRTMIN,
                              SIGPIPE, SIGXFSZ};
  for (const int sig : signals) {
    for (const std::string program : {LUMEN3_PATH, LUMSETUP_PATH}) {
      SCOPED_TRACE(program + " signal " + std::to_string(sig));
      const bool ignored = sig == SIGPIPE || sig == SIGXFSZ;
      Board board;
      Board notes;
      board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
      board.write("LAST.RAN", "1\r\n");
      RunOptions options = in(board);
      options.env = {"NOTES=" + notes.path()};
      const std::string script =
          "ulimit -c 0; stty -g > \"$NOTES/before\"; "
          "sh -c 'echo $$ > \"$NOTES/pid\"; exec \"$0\"' \"$0\"; "
          "echo $? > \"$NOTES/status\"; stty -g > \"$NOTES/after\"; echo ENDED; read x";
      TerminalRun run("/bin/sh", {"-c", script, program}, options);
      const bool lumsetup = program == LUMSETUP_PATH;
      // At its first prompt, where a signal is to find it.
      ASSERT_TRUE(run.wait_for_input([&] {
        return lumsetup ? run.text(12, 22, 16) == "1) File Creation" : run.text(2, 1, cells(kQuestion)) == kQuestion;
      })) << run.screen();
      const pid_t pid = std::stoi(notes.read("pid"));
      ASSERT_EQ(kill(pid, sig), 0);
      if (ignored) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.settle();
        EXPECT_EQ(run.output().find("ENDED"), std::string::npos) << "ended by an ignored signal";
        EXPECT_FALSE(notes.exists("status"));
        ASSERT_EQ(kill(pid, SIGTERM), 0);
      }
      ASSERT_TRUE(run.wait_until([&] { return run.output().find("ENDED") != std::string::npos; },
                                 std::chrono::seconds(10)))
          << run.screen();
      EXPECT_EQ(notes.read("status"), std::to_string(128 + (ignored ? SIGTERM : sig)) + "\n");
      EXPECT_NE(notes.read("before"), "");
      EXPECT_EQ(notes.read("after"), notes.read("before"));
      EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
      EXPECT_EQ(board.names().size(), 2u) << "nothing left behind";
    }
  }
}

long voluntary_switches(pid_t pid) {
  const std::string status = read_proc_file("/proc/" + std::to_string(pid) + "/status");
  const std::string field = "voluntary_ctxt_switches:";
  const auto at = status.find(field);
  if (at == std::string::npos) return -1;
  return std::stol(status.substr(at + field.size()));
}

// A program waiting for a key sleeps in poll until one comes: it does not
// wake up now and then to look.
TEST(Idle, WaitingForAKeyNeverWakesUp) {
  Board board;
  board.write("LUMEN-A.CFG", settings_lines("Y", "N", "", "5", "Test Board"));
  board.write("LAST.RAN", "1\r\n");
  RunOptions options = in(board);
  struct Case {
    std::string program;
    int row, col;
    std::string text;
  };
  const Case cases[] = {
      {LUMSETUP_PATH, 12, 22, "1) File Creation"},
      {LUMEN3_PATH, 2, 1, kQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TerminalRun run(c.program, {}, options);
    ASSERT_TRUE(run.wait_for_input([&] { return run.text(c.row, c.col, cells(c.text)) == c.text; }))
        << run.screen();
    const long before = voluntary_switches(run.pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(voluntary_switches(run.pid()) - before, 1) << "woke up while idle";
  }
}

}  // namespace
}  // namespace lumen::test
