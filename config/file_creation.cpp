// Main-menu entry 1: resetting the rotation position in LAST.RAN and typing
// the date list DATES.DEF. A failing open or write raises FileError, which
// the recovery point around the screen loop turns into the main menu.
#include <string>

#include "line/console.h"
#include "board/data_files.h"
#include "platform/file_table.h"
#include "board/rewrite_lock.h"
#include "config/lumsetup.h"

namespace lumen::setup {
namespace {

constexpr int kListFile = 1;

// A warning page's question row: the question and one blank in 14 on 0
// (columns 1 to 40), then the two-cell answer field in 2 on 9.
void confirmation_row(int row) {
  locate(row, 1);
  set_colour(14, 0);
  print_inline(" Do you Want to create this file Y/N ->");
  print_inline(" ");
  set_colour(2, 9);
  print_inline("  ");
}

// Reads the confirmation answer typed in the field of `row`.
std::string read_confirmation(int row) {
  locate(row, 41);
  return line_input("");
}

enum class Confirmation { yes, no, again };

Confirmation judge(const std::string& answer) {
  if (answer == "Y" || answer == "y") return Confirmation::yes;
  if (answer == "N" || answer == "n") return Confirmation::no;
  return Confirmation::again;
}

void last_ran_warning_page() {
  set_colour(14, 0);
  cls();
  print(" To create LAST.RAN or not to create");
  print("");
  set_colour(4, 0);
  print(" !! WARNING !!");
  set_colour(9, 0);
  print("     You are about to create a file that tells Lumen Which file to show next");
  print(" this file does not matter if you recreate it it will not do anything unless");
  print(" You have not created it yet.  YOU MUST CREATE IT!");
  print("");
  confirmation_row(8);
}

void dates_def_warning_page() {
  set_colour(14, 0);
  cls();
  print(" To create DATES.DEF or not to create");
  print("");
  set_colour(4, 0);
  print(" !! WARNING !!");
  set_colour(9, 0);
  print("     You are about to create a file that tells Lumen Which files to show on");
  print(" a specific Date.  It does not really matter what you do in it just as long");
  print(" as you do it correctly.  Lumen will not read this if you do not have the");
  print(" Special dates option installed under the Main Configuration Option.");
  print("");
  confirmation_row(9);
}

// Printed below the answered DATES.DEF warning page, from row 10; returns
// the list-mode answer typed at (16, 13).
std::string list_mode_question() {
  print("");
  set_colour(12, 0);
  print(" Do you Want to: ");
  print("");
  print(" Create a Brand new 1> NEW dates file");
  print(" Continue from the  2> OLD Dates File");
  print("");
  print_inline(" Option -> ");
  print_inline(" ");
  set_colour(2, 9);
  print_inline("  ");
  locate(16, 13);
  return line_input("");
}

void date_list_editor_page() {
  set_colour(14, 0);
  cls();
  set_colour(14, 1);
  std::string title = " Dates.Def Editor For Lumen Version 3";
  title.resize(78, ' ');
  print(title);
  set_colour(14, 0);
  print("");
  print(" EXAMPLE: When it asks for 'DATE:' type something like: 01-21-1993");
  print(" EXAMPLE: When it asks for 'FILE:' type something like: BIRTH.ANS");
  print(" EXAMPLE: When it asks for 'DATE:' and you want to Quit type: . ");
  print("");
}

// LAST.RAN is the displayer's state file, rewritten by every logon: it is
// replaced atomically, so a logon reading it meanwhile never sees it empty,
// and in turn with the logons, so that none of them writes its next position
// over the reset.
void create_last_ran(State& state) {
  for (;;) {
    last_ran_warning_page();
    const Confirmation confirmation = judge(read_confirmation(8));
    if (confirmation == Confirmation::no) return;
    if (confirmation == Confirmation::yes) break;
  }
  print("");
  set_colour(14, 0);
  print(" Creating LAST.RAN.....");
  {
    const RewriteLock turn(data_file::last_ran_as_setup_spells_it);
    open(data_file::last_ran_as_setup_spells_it, Mode::output, kListFile, Commit::atomic);
    write_line(kListFile, "1");
    close(kListFile);
  }
  print(" Done Creating LAST.RAN, Press Enter to return to the menu.");
  state.last_answer = line_input("");
}

// Each line goes to the file as soon as it is typed, so the entries typed
// before a hang-up, a Ctrl-C or a write that fails stay in the list (a date
// whose file name never came stays as its unfinished last entry).
void date_list_editor(State& state, Mode mode) {
  date_list_editor_page();
  open(data_file::dates, mode, kListFile);
  for (;;) {
    const std::string date = line_input(" Date -> ");
    if (date == ".") break;
    write_line(kListFile, date);
    write_line(kListFile, line_input(" File -> "));
    print("");
  }
  close(kListFile);
  print_inline("Dates.def is Saved press enter to return to the main menu....");
  state.last_answer = line_input("");
}

// Returns the screen that follows: the file creation submenu when the
// operator declines, the main menu after the editor (its closing message
// names the main menu).
Screen write_dates_def(State& state) {
  std::string confirmation;
  for (;;) {
    dates_def_warning_page();
    confirmation = read_confirmation(9);
    const Confirmation judged = judge(confirmation);
    if (judged == Confirmation::no) return Screen::file_creation;
    if (judged == Confirmation::yes) break;
  }
  // Only "1" or "2" opens the file: any other answer asks again on the page
  // as it looked when the question was first asked, and leaves an existing
  // list untouched.
  for (;;) {
    const std::string list_mode = list_mode_question();
    if (list_mode == "1") {
      date_list_editor(state, Mode::output);
      return Screen::main_menu;
    }
    if (list_mode == "2") {
      date_list_editor(state, Mode::append);
      return Screen::main_menu;
    }
    dates_def_warning_page();
    locate(9, 41);
    print(confirmation);
  }
}

}  // namespace

Screen file_creation(State& state) {
  submenu_screen(state, "                Lumen Version 3.01 File Configuration Program",
                 {"Create LAST.RAN Information File", "Create DATES.DEF Information File",
                  "Quit to Main Menu"},
                 16);
  if (state.last_answer == "1") {
    create_last_ran(state);
    return Screen::file_creation;
  }
  if (state.last_answer == "2") return write_dates_def(state);
  if (state.last_answer == "3") return Screen::main_menu;
  return Screen::file_creation;
}

}  // namespace lumen::setup
