#include <string>
#include <vector>

#include "line/console.h"
#include "board/credits.h"
#include "board/data_files.h"
#include "config/lumsetup.h"
#include "config/menu.h"

namespace lumen::setup {

Screen show(Screen screen, State& state) {
  switch (screen) {
    case Screen::main_menu: return main_menu(state);
    case Screen::file_creation: return file_creation(state);
    case Screen::main_configuration: return main_configuration(state);
    case Screen::paths: return paths(state);
    case Screen::information: return information(state);
    case Screen::parameters: return parameters(state);
    case Screen::easel: return easel(state);
    case Screen::enrolled: return enrolled(state);
    case Screen::save_question: return save_question(state);
    case Screen::done: break;
  }
  return Screen::done;
}

Screen main_menu(State&) {
  set_colour(0, 3);
  cls();
  locate(7, 20);
  print("Lumen Version 3.01 Configuration Program");
  locate(8, 20);
  print("    Made For Searchlight Version 2.25");
  locate(9, 18);
  print("Made by " + std::string(credits::maker) + " - home board " +
        std::string(credits::home_board));
  float choice = 1;
  std::vector<std::string> items = {
      std::string(35, '-'),        "1) File Creation",    "2) Main Configuration",
      "3) Paths and File Names",   "4) Inforamtion",      "5) Parmeters Setup",
      "6) Configure Easel",        "7) Configure Enroll", "8) Exit Configuration",
  };
  set_colour(0, 3);
  Menu(items, 12, 22, 1, 7, choice);
  locate(20, 20);
  print_inline("The Choice Was #");
  print_number(choice);
  constexpr Screen kEntries[] = {Screen::file_creation, Screen::main_configuration,
                                 Screen::paths,         Screen::information,
                                 Screen::parameters,    Screen::easel,
                                 Screen::enrolled,      Screen::save_question};
  return kEntries[static_cast<int>(choice) - 1];
}

void submenu_screen(State& state, std::string_view title,
                    std::initializer_list<std::string_view> entries, int option_row) {
  set_colour(14, 0);
  cls();
  print("");
  print("");
  print("");
  print(title);
  set_colour(12);
  print("                  Lumen is made by " + std::string(credits::maker) + ", " +
        std::string(credits::home_board));
  set_colour(11);
  print("            For Searchlight Bulletin Board Software Version 2.25x");
  set_colour(3);
  print("");
  print("");
  char digit = '1';
  for (std::string_view entry : entries) {
    print(std::string(20, ' ') + digit++ + ">  " + std::string(entry));
  }
  print("");
  set_colour(14);
  print("             Type ?number for information on that Certian Option");
  print("");
  locate(option_row, 27);
  set_colour(2, 9);
  print_inline(std::string(21, ' '));
  print(state.last_answer);
  locate(option_row, 27);
  set_colour(14, 0);
  print_inline("Option: ");
  set_colour(2, 9);
  state.last_answer = line_input("");
}

Screen save_question(State& state) {
  set_colour(14, 0);
  cls();
  print_inline(" Do you want to save the Configuration Settings ");
  set_colour(14, 1);
  print_inline("Y/N");
  set_colour(14, 0);
  const std::string answer = line_input(" -> ");
  if (answer != "N" && answer != "n") write_settings(state.settings, data_file::settings_as_setup_spells_it);
  cls();
  print("Thank you for Selecting Lumen for you Random Screen Displayer!");
  return Screen::done;
}

}  // namespace lumen::setup
