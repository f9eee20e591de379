// The settings file LUMEN-A.CFG: five value lines and a trailer.
#pragma once

#include <string>
#include <string_view>

namespace lumen {

struct Settings {
  std::string ask_first;      // "Y" or "y": ask before the logon screens
  std::string special_dates;  // "Y" or "y": look for today's date screen
  std::string screen_path;    // put in front of every screen file name
  std::string screen_count;   // "5", "10", "15", "20", "25" or "30"
  std::string board_name;
};

// Reads the five values from `name` as file 1. Raises FileError when the
// file is missing or ends before the fifth value; the values read before
// that point are kept, the others keep what they held.
void read_settings(Settings& settings, std::string_view name);

// Writes the five values as they are held, one to a line, and the trailer,
// replacing `name` as a whole.
void write_settings(const Settings& settings, std::string_view name);

}  // namespace lumen
