// The main configuration submenu and the paths submenu, and the settings
// pages behind them. A page draws its info panel over the submenu screen,
// shows the value held now and stores whatever is typed at its prompt as
// the new value, unchanged. Nothing is written to disk here: the save
// question does that when the operator leaves.
#include <initializer_list>
#include <string>
#include <string_view>

#include "line/console.h"
#include "art/cp437.h"
#include "config/lumsetup.h"

namespace lumen::setup {
namespace {

// Draws the panel of a main configuration page in 9 on 0 from column 31,
// rows 5 to 22: the title on row 7 with the piece that closes that row, and
// the text rows from row 9.
void page_panel(std::string_view title, std::string_view closing,
                std::initializer_list<std::string_view> text) {
  constexpr int kLeft = 31;
  set_colour(9, 0);
  locate(5, kLeft);
  print(" █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█"_cp437);
  locate(6, kLeft);
  print(" █                                    █"_cp437);
  locate(7, kLeft);
  print_inline("░█"_cp437);
  set_colour(14);
  print_inline(title);
  set_colour(9);
  print(cp437_from_utf8(closing));
  locate(8, kLeft);
  print("░█                                    █"_cp437);
  int row = 9;
  for (std::string_view line : text) {
    locate(row++, kLeft);
    print(cp437_from_utf8(line));
  }
  for (; row <= 20; ++row) {
    locate(row, kLeft);
    print("░█                                    █"_cp437);
  }
  locate(21, kLeft);
  print("░█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█"_cp437);
  locate(22, kLeft);
  print("░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░"_cp437);
}

// The read-back line and the prompt that every page but the board name's has.
void read_back_and_prompt(std::string& setting, std::string_view prompt) {
  set_colour(7);
  locate(17, 34);
  print("Configuration File Reads -> " + setting);
  set_colour(6);
  locate(18, 34);
  setting = line_input(prompt);
}

void special_dates_page(State& state) {
  page_panel("  **  INSTALLING SPECIAL DATES  **",
             "  █",
             {
                 "░█    This option will allow you to   █",
                 "░█ show users who login to your bbs   █",
                 "░█ special screens on Certian dates   █",
                 "░█ like Birthdays and Holidays you    █",
                 "░█ Spicify them in the file creation  █",
                 "░█ area in this program.              █",
             });
  read_back_and_prompt(state.settings.special_dates, "Do you want special dates Y/N -> ");
}

// The board name is typed inside a blue-on-yellow bar of its own.
void board_name_page(State& state) {
  page_panel("  **     INSTALLING BBS NAME    **",
             "  █",
             {
                 "░█    This option will allow you to   █",
                 "░█ personalize your copy of Lumen and █",
                 "░█ So it makes it look nicer and      █",
                 "░█ gives it a nicer touch.            █",
             });
  set_colour(7);
  locate(17, 34);
  print("Configuration File Reads ");
  locate(18, 34);
  print(state.settings.board_name);
  set_colour(6);
  locate(19, 34);
  print("What is your Bulletin Board's Name ");
  set_colour(1, 14);
  locate(20, 34);
  print_inline("->                         ");
  locate(20, 36);
  state.settings.board_name = line_input("");
}

void screen_count_page(State& state) {
  page_panel("  ** INSTALLING # LOGIN SCREENS **",
             "  █",
             {
                 "░█    This option will allow you to   █",
                 "░█ specify how many login screens you █",
                 "░█ want to show in Lumen.  You can    █",
                 "░█ only specify 5,10,15,20,25,30      █",
                 "░█ login screens no more and no less  █",
                 "░█ or it will crash.                  █",
             });
  read_back_and_prompt(state.settings.screen_count, "# of login Screens to install -> ");
}

void question_prompt_page(State& state) {
  page_panel("    ** Asking for Title Screen **",
             "   █",
             {
                 "░█    This option will allow you to   █",
                 "░█ say Y to see the title screen      █",
                 "░█ or N not to see the title screen   █",
                 "░█ so what will it be?                █",
             });
  read_back_and_prompt(state.settings.ask_first, "Do you want this Enabled Y/N -> ");
}

// The screen-path page: its own panel, in 14 on 0 from column 30.
void screen_path_page(State& state) {
  constexpr int kLeft = 30;
  constexpr std::string_view kRows[] = {
      " █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█",  // row 8
      " █                                       █",
      "░█     Setting up Lumen Screens Path     █",
      "░█                                       █",
      "░█     This option will let you tells    █",
      "░█ lumen where to look for the title     █",
      "░█ screens to show on your bbs.          █",
      "░█       i.e.: C:\\BBS\\LUMEN\\TEXT\\        █",
      "░█                                       █",
      "░█                                       █",
      "░█                                       █",
      "░█                                       █",
      "░█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█",
      "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
      "",  // row 22
  };
  set_colour(14, 0);
  int row = 8;
  for (std::string_view line : kRows) {
    locate(row++, kLeft);
    print(cp437_from_utf8(line));
  }
  locate(18, 33);
  print("Config File Reads: " + state.settings.screen_path);
  locate(19, 33);
  state.settings.screen_path = line_input("Where are the Screens? -> ");
}

}  // namespace

Screen main_configuration(State& state) {
  submenu_screen(state, "                Lumen Version 3.01 Main Configuration Program",
                 {"Install Special Dates", "Enter Bulletin Board Name",
                  "Enter Number Of Login Screens", "Enable / Disable Question Prompt",
                  "Quit to Main Menu"},
                 19);
  const std::string& answer = state.last_answer;
  if (answer == "1") {
    special_dates_page(state);
  } else if (answer == "2") {
    board_name_page(state);
  } else if (answer == "3") {
    screen_count_page(state);
  } else if (answer == "4") {
    question_prompt_page(state);
  } else if (answer == "5") {
    return Screen::main_menu;
  }
  return Screen::main_configuration;
}

Screen paths(State& state) {
  submenu_screen(state, "        Lumen Version 3.01 Paths & File Names Configuration Program",
                 {"Path to Screens", "Quit to Main Menu"}, 17);
  if (state.last_answer == "1") {
    screen_path_page(state);
  } else if (state.last_answer == "2") {
    return Screen::main_menu;
  }
  return Screen::paths;
}

}  // namespace lumen::setup
