#include "displayer/picture_viewer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "board/board_rules.h"
#include "board/command_interpreter.h"
#include "line/console.h"
#include "board/data_files.h"
#include "art/cp437.h"
#include "board/credits.h"
#include "displayer/list_screens.h"
#include "platform/file_table.h"

namespace lumen {
namespace {

constexpr int kBarRow = list_screens::kEaselBarRow;
constexpr int kAnswerColumn = 21;  // the caller types right after the bar
constexpr int kNameColumn = 18;    // inside the field of the view prompt
constexpr int kFieldEnd = 28;

// One line of the logo: a slanted frame around the name, whose block letters
// fill columns 28 to 53. The upper four lines carry the tops of the letters,
// the lower four their feet.
struct LogoLine {
  int fg;
  int left;   // column of the frame's left "│"
  int right;  // column of its right "│"
  const char* letters;
};

constexpr int kLettersColumn = 28;

constexpr std::array<LogoLine, 8> kLogo = {{
    {11, 5, 73, "█████                   ██"},
    {12, 4, 74, "██                      ██"},
    {13, 3, 75, "██    ▄███▄ ▄████ ▄███▄ ██"},
    {14, 4, 74, "████     ██ ██    ██ ██ ██"},
    {14, 5, 73, "████  ▄████ ██▄▄  ██▄██ ██"},
    {15, 6, 72, "██    ██ ██  ▀▀██ ██▀▀▀ ██"},
    {8, 5, 73, "██    ██ ██    ██ ██    ██"},
    {9, 2, 76, "█████ ▀████ ████▀ ▀████ ██"},
}};

void print_logo_line(const LogoLine& line) {
  const std::string frame = "│"_cp437;
  const std::string letters = cp437_from_utf8(line.letters);
  std::string text(static_cast<std::size_t>(line.left - 1), ' ');
  text += frame;
  text.resize(kLettersColumn - 1, ' ');
  text += letters;
  text.resize(static_cast<std::size_t>(line.right - 1), ' ');
  text += frame;
  set_colour(line.fg);
  print(text);
}

// Only foregrounds change here: the background stays as the program found it.
void logo_screen() {
  cls();
  for (std::size_t i = 0; i < kLogo.size(); ++i) {
    print_logo_line(kLogo[i]);
    if (i == 3) print("");
  }
  print("");
  set_colour(14);
  print("");
  print("");
  print("                 Easel Version 1 is made by " + std::string(credits::maker));
  print("           Call " + std::string(credits::home_board) +
        ", the home board of Easel and Lumen, for the");
  print("             newest pictures, logon screens and releases.");
  line_input("");
}

// Title and credit bars, then every item of FILE.DEF up to its end marker.
// The list is read afresh each time, so the operator's changes show at once;
// it stays open as file 1 until the next list or the end of the program.
void list_screen() {
  cls();
  set_colour(14, 1);
  print(padded(list_screens::kEaselTitle));
  print(padded(list_screens::easel_credit()));
  set_colour(14, 0);
  print("");
  close(1);
  open(data_file::pictures, Mode::input, 1);
  for (;;) {
    const std::string item = read_item(1);
    if (picture_list_end(item)) break;
    print(item);
  }
}

// The bar at row 20. `stale` is how many cells from column 21 on still hold
// the previous answer, or the view prompt's field and name; they are blanked
// so the caller types on a clean row.
void command_bar(std::size_t stale) {
  locate(kBarRow, 1);
  for (const list_screens::BarPiece& piece : list_screens::kEaselBar) {
    set_colour(piece.fg, piece.bg);
    print_inline(piece.text);
  }
  set_colour(14, 0);
  if (stale > 0) {
    print_inline(std::string(stale, ' '));
    locate(kBarRow, kAnswerColumn);
  }
}

// "View Which File " and the 12-cell field; returns the name typed in it.
std::string view_prompt() {
  locate(kBarRow, 1);
  set_colour(14, 0);
  print_inline("View Which File ");
  set_colour(14, 1);
  print_inline(std::string(12, ' '));
  locate(kBarRow, kNameColumn);
  std::string name = line_input("");
  set_colour(14, 0);
  return name;
}

void show_picture(const std::string& name, const ScreenOptions& screens) {
  cls();
  run_command("TYPE " + name, for_this_screen(screens));
  line_input("");
}

void help_screen() {
  struct Row {
    std::string_view text;
    std::string_view command;  // printed in 11 after "   Command:"
  };
  constexpr std::array<Row, 19> kRows = {{
      {"", ""},
      {" Easel Help Screen", ""},
      {"", ""},
      {"   Command:", "  View"},
      {"", ""},
      {"             This option will allow you to View a Ansi file on the", ""},
      {"   List of Ansi Files available.  To view a ansi file do NOT type", ""},
      {"   the Extention i.e: FIRE.ANS type FIRE.", ""},
      {"", ""},
      {"   Command:", "  Help"},
      {"", ""},
      {"             This option will allow you to See this information", ""},
      {"   to learn about the commands.", ""},
      {"", ""},
      {"   Command:", "  Quit"},
      {"", ""},
      {"             This option will allow you to Quit this program and", ""},
      {"   go back to the Main BBS program.", ""},
      {"", ""},
  }};
  set_colour(14, 0);
  cls();
  for (const Row& row : kRows) {
    if (row.command.empty()) {
      print(row.text);
      continue;
    }
    print_inline(row.text);
    set_colour(11);
    print(row.command);
    set_colour(14);
  }
  line_input("                 Press Enter to Return to Easel!");
}

}  // namespace

void picture_viewer(const ScreenOptions& screens) {
  logo_screen();
  for (;;) {
    list_screen();
    std::size_t stale = 0;
    for (;;) {
      command_bar(stale);
      const std::string answer = line_input("");
      if (answer == "V" || answer == "v") {
        const std::string name = view_prompt();
        if (!name.empty() && plain_file_name(name)) {
          show_picture(name, screens);
          break;
        }
        stale = static_cast<std::size_t>(
            std::max<int>(kFieldEnd, kNameColumn - 1 + static_cast<int>(name.size())) -
            (kAnswerColumn - 1));
      } else if (answer == "H" || answer == "h") {
        help_screen();
        break;
      } else if (answer == "Q" || answer == "q") {
        close(1);
        end_program(0, Ending::quit);
      } else {
        stale = answer.size();
      }
    }
  }
}

}  // namespace lumen
