// Main-menu entries 4 to 7: the information, Easel and Enrolled submenus with
// their help pages, and the parameters page. They only show text and wait
// for Enter; no file is touched.
#include <string>
#include <vector>

#include "line/console.h"
#include "board/credits.h"
#include "config/lumsetup.h"

namespace lumen::setup {
namespace {

constexpr int kHelpOptionRow = 17;

// One body row of a help page, in fg on 0; an empty text is an empty row.
struct Row {
  int fg;
  std::string text;
};

// Title bar in 14 on 1 padded to `bar_length`, the body rows, the end bar,
// then the wait for Enter below it, typed in 14 on 1.
void help_page(State& state, std::string_view title, std::size_t bar_length,
               const std::vector<Row>& body) {
  set_colour(14, 0);
  cls();
  set_colour(14, 1);
  print(padded(title, bar_length));
  set_colour(14, 0);
  for (const Row& row : body) {
    if (row.text.empty()) {
      print("");
      continue;
    }
    set_colour(row.fg, 0);
    print(row.text);
  }
  set_colour(14, 1);
  print(padded(" <> End Of File <> Press Enter.", 79));
  state.last_answer = line_input("");
}

const std::string kMaker(credits::maker);
const std::string kHomeBoard(credits::home_board);

std::vector<Row> signature() {
  return {{14, "                                              " + kMaker},
          {14, "                                              Creator of Lumen Version 3.01"}};
}

void home_board_page(State& state) {
  std::vector<Row> body = {
      {14, ""},
      {14, ""},
      {14, "    " + kHomeBoard + " is a bulletin board system run from a back room in"},
      {14, "  Millbrook.  It answers on a 14,400 baud modem day and night and offers"},
      {14, "  its callers a CD-ROM file collection of shareware, utilities and ANSI art."},
      {14, "  The board runs Searchlight Version 2.25 and is the home of every program"},
      {14, "  made by " + kMaker + ", Lumen among them."},
      {14, ""},
      {9, "  Call " + kHomeBoard + " at (555) 555-0142, 24 hours a day, up to 14,400 baud."},
      {14, ""},
      {14, "  Please send me your comments on Lumen, good or bad, in a message to the"},
      {14, "  SysOp of " + kHomeBoard + ".  Every message is read and answered."},
      {14, ""},
  };
  for (Row& row : signature()) body.push_back(std::move(row));
  body.push_back({14, ""});
  help_page(state, "  Information on Vireo Bulletin Board System", 79, body);
}

void what_is_new_page(State& state) {
  std::vector<Row> body = {
      {14, ""},
      {14, ""},
      {14, "  1> New Configuration program"},
      {14, "  2> Can get up to 30 random Screens installed now."},
      {14, "  3> Can Specify to use ONLY Special dates"},
      {14, "  4> Can Specify to use ONLY Random Screens and no Special Dates"},
      {14, "  5> Can Use Boath Special dates & Random Screens"},
      {14, "  6> Less Configuration options"},
      {14, "  7> Fixed Spelling Errors"},
      {14, "  8> Re did the Source code to Lumen (Smaller now)"},
      {14, "  9> Specify Paths to screens"},
      {14, ""},
      {14, ""},
  };
  for (Row& row : signature()) body.push_back(std::move(row));
  body.push_back({14, ""});
  help_page(state, "  What is new in Version 3.01 of Lumen", 78, body);
}

void easel_information_page(State& state) {
  help_page(state, "  Information On Easel 2.0", 80,
            {
                {14, ""},
                {14, "    Easel is a program that will let your users view Ansi files with"},
                {14, "  ease.  This program can be very usefull for Artistic Sysops or bbs's"},
                {14, "  with a ansi Graphic Subboard."},
                {14, ""},
            });
}

// Rows 9 to 14 of both set-up pages.
std::vector<Row> list_file_advice() {
  return {
      {14, "    This is an example of what the file should look like you must"},
      {14, "  Have the END command at the end of the File.  You can create this"},
      {14, "  in any text editor."},
      {14, ""},
      {14, "    This file must be in the normal Lumen Directory when the"},
      {14, "  LUMEN-3.EXE file is located."},
  };
}

void set_up_page(State& state, std::string_view title, std::vector<Row> body) {
  for (Row& row : list_file_advice()) body.push_back(std::move(row));
  body.push_back({14, ""});
  body.push_back({14, ""});
  help_page(state, title, 80, body);
}

void easel_set_up_page(State& state) {
  set_up_page(state, "  Configuring Easel 2.0",
              {
                  {14, ""},
                  {14, "    File Creation -  You must Create a file called *FILE.DEF*"},
                  {14, ""},
                  {14, "            Example:  Fire              Live           LAWN"},
                  {14, "                      Vireo"},
                  {14, "                      END"},
                  {14, ""},
              });
}

void enrolled_information_page(State& state) {
  help_page(state, "  Information On Enrolled 2.0", 80,
            {
                {14, ""},
                {14, "    Enrolled is a program made for those SysOps who Charge for"},
                {14, "  Access on their Bulletin Board System.  To run this you must"},
                {14, "  use the LUMEN /R"},
                {14, "  Option."},
                {14, ""},
                {14, ""},
            });
}

void enrolled_set_up_page(State& state) {
  set_up_page(state, "  Configuring Enrolled 2.0",
              {
                  {14, ""},
                  {14, "    File Creation -  You must Create a file called *WHO.REG*"},
                  {14, ""},
                  {14, "            Example:  Marla Quenby            Tobias Wren"},
                  {14, "                      Ossie Halloran"},
                  {14, "                      END"},
                  {14, ""},
              });
}

// The submenu screen of a help submenu; "1" and "2" show its pages and
// come back to it, "3" leaves for the main menu.
Screen help_submenu(State& state, Screen self, std::string_view title,
                    std::initializer_list<std::string_view> entries,
                    void (*first_page)(State&), void (*second_page)(State&)) {
  submenu_screen(state, title, entries, kHelpOptionRow);
  // A page's wait replaces last_answer, so the choice is taken first.
  const std::string answer = state.last_answer;
  if (answer == "1") first_page(state);
  if (answer == "2") second_page(state);
  if (answer == "3") return Screen::main_menu;
  return self;
}

}  // namespace

Screen information(State& state) {
  return help_submenu(state, Screen::information,
                      "             Lumen Version 3.01 Information Configuration Program",
                      {"Information on Vireo BBS", "What is new in Lumen Version 3.01",
                       "Quit to Main Menu"},
                      home_board_page, what_is_new_page);
}

Screen easel(State& state) {
  return help_submenu(state, Screen::easel,
                      "             Lumen Version 3.01 Easel Configuration Program",
                      {"Information on Easel", "How to Configure Easel", "Quit to Main Menu"},
                      easel_information_page, easel_set_up_page);
}

Screen enrolled(State& state) {
  return help_submenu(state, Screen::enrolled,
                      "            Lumen Version 3.01 Enrolled Configuration Program",
                      {"Information on Enrolled", "How to Configure Enrolled",
                       "Quit to Main Menu"},
                      enrolled_information_page, enrolled_set_up_page);
}

// The three command-line options of LUMEN-3: labels in columns 1 to 34,
// descriptions from column 35, a full-width bar on row 21, then back to the
// main menu.
Screen parameters(State& state) {
  struct OptionRow {
    int fg;
    std::string_view label;
    std::string_view description;
  };
  static constexpr OptionRow kRows[] = {
      {14, "", ""},
      {14, "  To load only special dates", "-  This option will allow you to only display"},
      {14, "", "-  special dates instead of the title screen"},
      {14, "", "-  .  So you can use a normal title screen."},
      {14, "", ""},
      {11, "  LUMEN /D", ""},
      {14, "", ""},
      {14, "  To load only Easel", "- This option will allow you to run easel"},
      {14, "", "- ( Read Documention on it )"},
      {14, "", ""},
      {13, "  LUMEN /A", ""},
      {14, "", ""},
      {14, "  To load ENROLL only", "- This option will allow you to run Enroll"},
      {14, "", "- ( Read Documention on it )"},
      {14, "", ""},
      {12, "  LUMEN /R", ""},
  };
  set_colour(14, 0);
  cls();
  set_colour(14, 1);
  print(padded("  Parmeters Set up:   Lumen 3.01  For Searchlight Version 2.25x", 80));
  for (const OptionRow& row : kRows) {
    set_colour(row.fg, 0);
    if (row.description.empty()) {
      print(row.label);
    } else {
      print(padded(row.label, 34) + std::string(row.description));
    }
  }
  locate(21, 1);
  set_colour(14, 1);
  print(padded("", 80));
  state.last_answer = line_input("");
  return Screen::main_menu;
}

}  // namespace lumen::setup
