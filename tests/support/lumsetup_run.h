// Helpers for screen tests of LUMSETUP: starting it on a board, the settings
// file it writes, and the steps through its screens that many tests take.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/credits.h"
#include "tests/support/board.h"
#include "tests/support/checks.h"
#include "tests/support/programs.h"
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

inline const std::string kMainMenuLine = "Lumen Version 3.01 Configuration Program";

// Waits until the main menu stands complete: its last drawing is the bar,
// and the cursor stays where the bar's entry ends (column 57, the entries
// being as wide as the 35 dashes above them). The bar must start on entry 1.
inline void await_main_menu(TerminalRun& run) {
  ASSERT_TRUE(run.wait_for_text(7, 20, kMainMenuLine))
      << "LUMSETUP never showed its main menu; " << screen_report(run);
  ASSERT_TRUE(run.wait_until([&] {
    const auto [row, col] = run.cursor();
    return run.text(19, 22, 21) == "8) Exit Configuration" && row >= 12 && row <= 19 && col == 57 &&
           run.fg(row, 22) == 12;
  })) << "LUMSETUP never finished its main menu; "
      << screen_report(run);
  ASSERT_EQ(run.fg(12, 22), 12) << "the bar starts on entry 1; " << screen_report(run);
}

// Waits until a submenu screen asks for its option on `option_row`: the
// prompt drawn, the cursor after it.
inline void await_option(TerminalRun& run, int option_row) {
  ASSERT_TRUE(run.wait_until([&] {
    return run.text(option_row, 27, 8) == "Option: " && run.cursor() == std::make_pair(option_row, 35);
  })) << run.screen();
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

// LUMSETUP in `board`, already waiting at its main menu; a start that never
// gets there is a test failure that tells what the screen showed.
inline std::unique_ptr<TerminalRun> start_at_main_menu(const Board& board, RunOptions options = {}) {
  auto run = start_lumsetup(board, std::move(options));
  await_main_menu(*run);
  return run;
}

// Types `keys` and waits until `marker` has been printed once more and the
// program waits for its next input. False when that never happened. Arrival
// is judged by what was printed, not by cells, since a redrawn page may look
// exactly like the one before.
inline bool type_until(TerminalRun& run, std::string_view keys, std::string_view marker) {
  const std::size_t before = times_printed(run, marker);
  run.send(keys);
  return run.wait_for_input([&] { return times_printed(run, marker) > before; });
}

}  // namespace lumen::test
