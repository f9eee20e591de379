// LUMSETUP's screens. Each screen function draws its screen, takes its
// answers and returns the screen to show next; main() loops over them, and
// the recovery point (the main menu) is one catch around that loop.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "board/settings.h"

namespace lumen::setup {

enum class Screen {
  main_menu,
  file_creation,       // main-menu entry 1
  main_configuration,  // 2
  paths,               // 3
  information,         // 4
  parameters,          // 5
  easel,               // 6
  enrolled,            // 7
  save_question,       // 8
  done,
};

// What LUMSETUP holds for the whole run.
struct State {
  Settings settings;
  std::string last_answer;  // the last line typed at a submenu or a wait for Enter
};


// The screen a Screen value stands for; returns the next one.
Screen show(Screen screen, State& state);

// The layout every submenu shares: its title on row 4, the entry lines
// ("                    1>  Path to Screens") from row 9, the hint, and the
// option row R with its answer field showing last_answer. Reads the answer
// typed there into last_answer.
void submenu_screen(State& state, std::string_view title,
                    std::initializer_list<std::string_view> entries, int option_row);

Screen main_menu(State& state);
Screen save_question(State& state);
Screen main_configuration(State& state);
Screen paths(State& state);
Screen file_creation(State& state);
Screen information(State& state);
Screen parameters(State& state);
Screen easel(State& state);
Screen enrolled(State& state);

}  // namespace lumen::setup
