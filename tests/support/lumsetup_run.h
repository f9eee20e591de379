// Helpers for screen tests of LUMSETUP: starting it on a board, the settings
// file it writes, and the steps through its screens that many tests take.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/credits.h"
#include "tests/support/board.h"
#include "tests/support/terminal_run.h"

namespace lumen::test {

// The settings file as LUMSETUP writes it: the five values and the trailer.
inline std::string saved_settings(std::string_view ask_first, std::string_view special_dates,
                                  std::string_view screen_path, std::string_view screen_count,
                                  std::string_view board_name) {
  std::string out;
  for (std::string_view value : {ask_first, special_dates, screen_path, screen_count, board_name}) {
    out.append(value);
    out += "\r\n";
  }
  out += " \r\n";
  out += std::string(72, '\xdf') + "\r\n";
  out += "                Lumen Version 3.01 Configuration File.\r\n";
  for (std::string_view line : credits::settings_trailer) {
    out.append(line);
    out += "\r\n";
  }
  out += std::string(72, '\xdc') + "\r\n";
  return out;
}

// LUMSETUP on `board`. With `no_room`, every file it writes is limited to
// 0 bytes (ulimit -f 0, SIGXFSZ ignored), as on a full disk.
inline std::unique_ptr<TerminalRun> start_lumsetup(const Board& board, bool no_room = false) {
  RunOptions options;
  options.dir = board.path();
  if (no_room) {
    return std::make_unique<TerminalRun>(
        "/bin/sh", std::vector<std::string>{"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\"", LUMSETUP_PATH},
        options);
  }
  return std::make_unique<TerminalRun>(LUMSETUP_PATH, std::vector<std::string>{}, options);
}

// Waits until the main menu stands complete, with the bar on entry 1.
inline void await_main_menu(TerminalRun& run) {
  ASSERT_TRUE(run.wait_for_text(7, 20, "Lumen Version 3.01 Configuration Program")) << run.screen();
  ASSERT_TRUE(run.wait_for_text(19, 22, "8) Exit Configuration")) << run.screen();
  run.settle();
  ASSERT_EQ(run.fg(12, 22), 12) << "the bar starts on entry 1\n" << run.screen();
}

// Waits until a submenu screen asks for its option on `option_row`.
inline void await_option(TerminalRun& run, int option_row) {
  ASSERT_TRUE(run.wait_for_text(option_row, 27, "Option: ")) << run.screen();
  run.settle();
}

// From the main menu: entry 8 and `answer` at the save question.
inline void answer_save_question(TerminalRun& run, std::string_view answer) {
  run.send("8");
  ASSERT_TRUE(run.wait_for_text(1, 1, " Do you want to save the Configuration Settings Y/N -> "))
      << run.screen();
  run.send(std::string(answer) + "\r");
}

// Expects the goodbye line and a normal end.
inline void expect_goodbye(TerminalRun& run) {
  ASSERT_TRUE(run.wait_for_text(1, 1, "Thank you for Selecting Lumen for you Random Screen Displayer!"))
      << run.screen();
  EXPECT_EQ(run.wait_exit(), 0);
}

}  // namespace lumen::test
