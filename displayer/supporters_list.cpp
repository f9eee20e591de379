#include "displayer/supporters_list.h"

#include <string>

#include "board/board_rules.h"
#include "line/console.h"
#include "board/data_files.h"
#include "board/credits.h"
#include "displayer/list_screens.h"
#include "platform/file_table.h"
#include "board/settings.h"

namespace lumen {

// Nothing is armed here: a missing or short settings file, a missing WHO.REG
// or a list without its end marker ends the program with the error line.
void supporters_list() {
  Settings settings;
  read_settings(settings, data_file::settings);

  cls();
  set_colour(14, 1);
  print(padded(list_screens::kSupportersTitle));
  print("");

  set_colour(11, 0);
  open(data_file::supporters, Mode::input, 1);
  for (;;) {
    const std::string item = read_item(1);
    if (supporters_list_end(item)) break;
    print(item);
  }
  print("");

  set_colour(14, 1);
  print(padded(list_screens::kSupportersThanks));
  set_colour(12, 0);
  print("");
  set_colour(11);
  print(list_screens::supporters_credit());
  print(list_screens::kSupportersVersion);
  set_colour(12);
  line_input(std::string(list_screens::kSupportersPrompt) + settings.board_name);
  close(1);
  end_program(0);
}

}  // namespace lumen
