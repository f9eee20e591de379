#include "displayer/special_dates.h"

#include <optional>
#include <string>

#include "platform/clock.h"
#include "board/command_interpreter.h"
#include "line/console.h"
#include "board/credits.h"
#include "board/data_files.h"
#include "platform/file_table.h"

namespace lumen {

void special_date_scan(RecoveryPoint& recovery, const Settings& settings, const ScreenOptions& screens,
                       const std::function<void()>& continuation) {
  open(data_file::dates, Mode::input, 1);  // not armed yet: a missing list ends the program
  const std::string date_today = today();
  for (;;) {
    recovery.arm(continuation);
    const std::optional<std::string> date = next_item(1);
    const std::optional<std::string> file = date ? next_item(1) : std::nullopt;
    if (!file) {
      // The end of the list, or a date without its file name: read past the
      // end, which continues at the continuation, as the caller does next.
      // Not thrown: every logon on a board with date screens comes here.
      recovery.spend();
      return;
    }
    if (*date == date_today) {
      cls();
      run_command("type " + settings.screen_path + *file, for_this_screen(screens));
      line_input("");
      close(1);
      cls();
      return;
    }
  }
}

void special_date_option(const ScreenOptions& screens) {
  Settings settings;
  read_settings(settings, data_file::settings);
  RecoveryPoint recovery;
  recovery.run([&] {
    special_date_scan(recovery, settings, screens, date_banner);
    date_banner();
  });
}

void date_banner() {
  cls();
  set_colour(14);
  print_inline(" [");
  set_colour(12);
  print_inline(" Lumen 3.01 /D");
  set_colour(14);
  print(" Option - Special Date Function ]");
  print_inline(" [ ");
  const std::string_view maker = credits::maker;
  const int first_colours[3] = {10, 11, 12};
  for (std::size_t i = 0; i < 3; ++i) {
    set_colour(first_colours[i]);
    print_inline(maker.substr(i, 1));
  }
  set_colour(14);
  print(std::string(maker.substr(3)) + " - date screens by Lumen ]");
}

}  // namespace lumen
