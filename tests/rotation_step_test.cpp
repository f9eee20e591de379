// The rotation step in-process, on a real board directory and a console on a
// file: which screen it shows for what LAST.RAN holds and what the settings
// file gives as screen_count, and what it leaves in LAST.RAN. The same rules
// run through the real LUMEN-3 in logon_test (RotationForEveryCount); here
// every position of every count is taken, and LAST.RAN's odd contents.
#include "displayer/rotation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/settings.h"
#include "line/console.h"
#include "line/terminal.h"
#include "platform/files.h"
#include "tests/support/board.h"

namespace lumen {
namespace {

// Screen k names itself and nothing else.
std::string screen_bytes(int k) { return "\x1b[1;32m<W" + std::to_string(k) + ">\xdb"; }

class RotationStep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(board.path().c_str()), 0);
    for (int k = 1; k <= 31; ++k) board.write("W" + std::to_string(k) + ".ANS", screen_bytes(k));
  }
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }

  // The settings as the logon reads them from LUMEN-A.CFG.
  Settings settings_with(const std::string& screen_count, const std::string& screen_path = "") {
    board.write("LUMEN-A.CFG", test::settings_lines("N", "N", screen_path, screen_count, "Test Board"));
    Settings settings;
    read_settings(settings, "LUMEN-A.CFG");
    return settings;
  }

  // Runs the step; what reached the caller's terminal, byte for byte (CP437).
  // `error` gets the reason of a failure the step raised, if any.
  std::string step(const Settings& settings, std::string* error = nullptr) {
    const std::string out = board.path() + "/.terminal";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    attach_terminal(STDIN_FILENO, fd, Charset::cp437);
    attach_console(caller_line());
    try {
      rotation_step(settings, ScreenOptions{});
    } catch (const FileError& e) {
      if (error != nullptr) *error = e.file + ": " + e.reason;
      else ADD_FAILURE() << "raised " << e.file << ": " << e.reason;
    }
    flush_output();
    ::close(fd);
    const std::string shown = board.read(".terminal");
    ::unlink(out.c_str());
    return shown;
  }

  // The board's files but the screens, the settings and the turns' lock
  // file: LAST.RAN, and anything a rewrite would leave behind.
  std::vector<std::string> state_files() const {
    std::vector<std::string> left;
    for (const std::string& name : board.names()) {
      if ((name.starts_with("W") && name.ends_with(".ANS")) || name == "LUMEN-A.CFG" || name == ".LAST.RAN.lock") {
        continue;
      }
      left.push_back(name);
    }
    return left;
  }

  test::Board board;
};

// Every position of every count shows its own screen and writes the next
// position, the last one "1": the digits and CR LF, nothing more.
TEST_F(RotationStep, EveryPositionOfEveryCount) {
  for (const int count : {5, 10, 15, 20, 25, 30}) {
    const Settings settings = settings_with(std::to_string(count));
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE("screen_count " + std::to_string(count) + ", LAST.RAN " + std::to_string(k));
      board.write("LAST.RAN", std::to_string(k) + "\r\n");
      EXPECT_EQ(step(settings), screen_bytes(k));
      EXPECT_EQ(board.read("LAST.RAN"), (k == count ? "1" : std::to_string(k + 1)) + "\r\n");
      EXPECT_EQ(state_files(), std::vector<std::string>{"LAST.RAN"}) << "no temporary file left";
    }
  }
}

// One logon after another goes round the rotation: 1 to the count, then 1.
TEST_F(RotationStep, SuccessiveLogonsGoRound) {
  const Settings settings = settings_with("5");
  board.write("LAST.RAN", "4\r\n");
  std::string shown;
  for (int logon = 0; logon < 7; ++logon) shown += step(settings);
  EXPECT_EQ(shown, screen_bytes(4) + screen_bytes(5) + screen_bytes(1) + screen_bytes(2) + screen_bytes(3) +
                       screen_bytes(4) + screen_bytes(5));
  EXPECT_EQ(board.read("LAST.RAN"), "1\r\n");
}

// LAST.RAN is read as an item: leading and trailing blanks dropped, up to a
// comma or the line's end, quotes taken off; only the first item counts.
// Everything else that is no position of the count shows nothing and leaves
// the file as it was.
TEST_F(RotationStep, WhatLastRanHolds) {
  struct Case {
    std::string screen_count, last_ran;
    int shown;  // 0: no screen
    std::string after;
  };
  const Case cases[] = {
      {"5", " 5\r\n", 5, "1\r\n"},
      {"5", "5   \r\n", 5, "1\r\n"},
      {"10", "3,7\r\n", 3, "4\r\n"},
      {"10", "\"4\"\r\n", 4, "5\r\n"},
      {"10", "7\r\n2\r\n", 7, "8\r\n"},
      {"10", "9", 9, "10\r\n"},          // no line end
      {"15", "10\r\n", 10, "11\r\n"},
      {"20", "16\r\n", 16, "17\r\n"},
      // Positions the count does not have.
      {"10", "17\r\n", 0, "17\r\n"},     // left over from a larger count: never wrapped
      {"5", "6\r\n", 0, "6\r\n"},
      {"30", "31\r\n", 0, "31\r\n"},
      {"5", "0\r\n", 0, "0\r\n"},
      {"5", "05\r\n", 0, "05\r\n"},
      {"5", "+5\r\n", 0, "+5\r\n"},
      {"5", "5.0\r\n", 0, "5.0\r\n"},
      {"5", "-1\r\n", 0, "-1\r\n"},
      {"5", "five\r\n", 0, "five\r\n"},
      {"5", "\r\n", 0, "\r\n"},          // an empty line is one empty item
      {"5", "   \r\n", 0, "   \r\n"},
      // Counts that are none: nothing shown, whatever the position.
      {"12", "1\r\n", 0, "1\r\n"},
      {"", "1\r\n", 0, "1\r\n"},
      {"05", "1\r\n", 0, "1\r\n"},
      {"7", "1\r\n", 0, "1\r\n"},
      {"35", "1\r\n", 0, "1\r\n"},
      {"5,10", "1\r\n", 1, "2\r\n"},      // the settings file's item is "5"
      {"\"10\"", "10\r\n", 10, "1\r\n"},  // quotes taken off
      {" 10", "10\r\n", 10, "1\r\n"},     // leading blanks dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("screen_count '" + c.screen_count + "', LAST.RAN '" + c.last_ran + "'");
    const Settings settings = settings_with(c.screen_count);
    board.write("LAST.RAN", c.last_ran);
    EXPECT_EQ(step(settings), c.shown == 0 ? "" : screen_bytes(c.shown));
    EXPECT_EQ(board.read("LAST.RAN"), c.after);
    EXPECT_EQ(state_files(), std::vector<std::string>{"LAST.RAN"});
  }
}

// screen_path goes in front of the screen's name unchanged; the screen's
// name is found without regard to case. A screen that is missing gets the
// interpreter's complaint and the position still advances.
TEST_F(RotationStep, ScreenPathAndMissingScreens) {
  ASSERT_EQ(mkdir("Text", 0755), 0);
  board.write("Text/w2.ans", screen_bytes(2));
  ASSERT_EQ(::unlink("W4.ANS"), 0);
  struct Case {
    std::string screen_path, last_ran, shown, after;
  };
  const Case cases[] = {
      {"TEXT\\", "2\r\n", screen_bytes(2), "3\r\n"},
      {"text/", "2\r\n", screen_bytes(2), "3\r\n"},
      {"TEXT", "2\r\n", "File not found - TEXTW2.ANS\r\n", "3\r\n"},
      {"", "4\r\n", "File not found - W4.ANS\r\n", "5\r\n"},
      {"TEXT\\", "3\r\n", "File not found - TEXT\\W3.ANS\r\n", "4\r\n"},
      {"NOWHERE\\", "5\r\n", "File not found - NOWHERE\\W5.ANS\r\n", "1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("screen_path '" + c.screen_path + "', LAST.RAN '" + c.last_ran + "'");
    const Settings settings = settings_with("5", c.screen_path);
    board.write("LAST.RAN", c.last_ran);
    EXPECT_EQ(step(settings), c.shown);
    EXPECT_EQ(board.read("LAST.RAN"), c.after);
  }
}

// LAST.RAN is read before the count is looked at: without it, or without an
// item in it, the step fails before any screen, whatever the count, and
// creates nothing. A write-protected LAST.RAN shows its screen, then fails,
// the position kept.
TEST_F(RotationStep, LastRanThatCannotBeReadOrWritten) {
  struct Case {
    bool present;  // else missing
    std::string screen_count;
    std::string error;
  };
  for (const Case& c : {Case{false, "5", "LAST.RAN: file not found"}, Case{false, "12", "LAST.RAN: file not found"},
                        Case{true, "5", "LAST.RAN: input past end of file"},
                        Case{true, "", "LAST.RAN: input past end of file"}}) {
    SCOPED_TRACE((c.present ? "empty, screen_count '" : "missing, screen_count '") + c.screen_count + "'");
    ::unlink("LAST.RAN");
    if (c.present) board.write("LAST.RAN", "");
    const Settings settings = settings_with(c.screen_count);
    std::string error;
    EXPECT_EQ(step(settings, &error), "");
    EXPECT_EQ(error, c.error);
    if (c.present) {
      EXPECT_EQ(board.read("LAST.RAN"), "");
      EXPECT_EQ(state_files(), std::vector<std::string>{"LAST.RAN"});
    } else {
      EXPECT_EQ(state_files(), std::vector<std::string>{}) << "nothing is created";
    }
  }

  board.write("LAST.RAN", "3\r\n");
  ASSERT_EQ(chmod("LAST.RAN", 0444), 0);
  std::string error;
  EXPECT_EQ(step(settings_with("5"), &error), screen_bytes(3)) << "the screen comes first";
  EXPECT_EQ(error, "LAST.RAN: access denied");
  EXPECT_EQ(board.read("LAST.RAN"), "3\r\n");
  EXPECT_EQ(state_files(), std::vector<std::string>{"LAST.RAN"});
}

}  // namespace
}  // namespace lumen
