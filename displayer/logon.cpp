#include "displayer/logon.h"

#include "line/console.h"
#include "board/credits.h"
#include "board/data_files.h"
#include "board/recovery.h"
#include "board/settings.h"
#include "displayer/rotation.h"
#include "displayer/special_dates.h"

namespace lumen {
namespace {

bool yes(const std::string& value) { return value == "Y" || value == "y"; }

void closing_banner() {
  set_colour(14, 0);
  cls();
  print_inline(" [");
  set_colour(12);
  print_inline(credits::maker);
  set_colour(14);
  print(" - Lumen Version 3.01, the logon screen rotator ]");
  print(" [ Call " + std::string(credits::home_board) + ", the home of Lumen ]");
}

}  // namespace

void logon_flow(const ScreenOptions& screens) {
  Settings settings;
  read_settings(settings, data_file::settings);  // nothing armed: a failure ends the program

  cls();
  set_colour(14, 1);
  print(" Lumen Version 3.01  ");

  if (yes(settings.ask_first)) {
    set_colour(14, 0);
    const std::string answer = line_input(" Would you like to see the Login Screen? (Y/n) -> ");
    if (answer == "N" || answer == "n") {
      closing_banner();
      return;
    }
  }

  const auto rotation_to_end = [&settings, &screens] {
    rotation_step(settings, screens);
    locate(1, 1);
    line_input("");  // the caller presses Enter; what is typed is not looked at
    closing_banner();
  };
  // The date scan arms the recovery point at the rotation: the end of the
  // date list goes on there, and so does the first failure after a date
  // screen was shown.
  RecoveryPoint recovery;
  recovery.run([&] {
    if (yes(settings.special_dates)) special_date_scan(recovery, settings, screens, rotation_to_end);
    rotation_to_end();
  });
}

}  // namespace lumen
