#include "board/settings.h"

#include "art/cp437.h"
#include "board/credits.h"
#include "platform/file_table.h"

namespace lumen {

void read_settings(Settings& settings, std::string_view name) {
  open(name, Mode::input, 1);
  try {
    for (std::string* field : {&settings.ask_first, &settings.special_dates, &settings.screen_path,
                               &settings.screen_count, &settings.board_name}) {
      *field = read_item(1);
    }
  } catch (const FileError&) {
    close(1);  // released, so that a later save can replace the file
    throw;
  }
  close(1);
}

void write_settings(const Settings& settings, std::string_view name) {
  open(name, Mode::output, 1, Commit::atomic);
  for (const std::string* field : {&settings.ask_first, &settings.special_dates,
                                   &settings.screen_path, &settings.screen_count,
                                   &settings.board_name}) {
    write_line(1, *field);
  }
  write_line(1, " ");
  write_line(1, std::string(72, '\xdf'));
  write_line(1, "                Lumen Version 3.01 Configuration File.");
  for (std::string_view line : credits::settings_trailer) write_line(1, line);
  write_line(1, std::string(72, '\xdc'));
  close(1);
}

}  // namespace lumen
