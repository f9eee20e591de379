// LUMEN-A.CFG as LUMEN-3 reads it, value by value, and the directory its
// screen_path names.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "board/board_rules.h"
#include "board/command_interpreter.h"
#include "board/data_files.h"
#include "checker/checks/check_state.h"
#include "platform/dos_path.h"

namespace lumen::check {
namespace {

// The order is that of `fields` in check_settings: the number of values read serves as the index
// of the first one missing. Reordering one list without the other would name the wrong setting.
constexpr std::array<const char*, 5> kFieldNames = {"ask_first", "special_dates", "screen_path", "screen_count",
                                                    "board_name"};

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Whether `prefix` followed by a file name names a file in an existing
// directory: the directory itself is found as prefix + ".".
bool directory_exists(const std::string& prefix, const EntryLookup& find) {
  // `prefix` must end in a separator: "ART\" gives "ART\.", the directory itself, whereas "ART"
  // would give "ART.", another name altogether.
  const auto found = resolve_dos_path(prefix + ".", find);
  struct stat st {};
  return found && ::stat(found->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only the four exact one-letter values pass. "Yes" or "Y " is reported, because the door takes it
// as no even though its author may have meant yes.
void check_yes_no(BoardCheck& check, const char* field, const std::string& value, const char* meaning) {
  if (value == "Y" || value == "y" || value == "N" || value == "n") return;
  check.report.warning(data_file::settings, std::string(field) + " is " + (value.empty() ? "empty" : quoted(value)) +
                                                ", which means no (only Y or y means yes): " + meaning +
                                                "; set it to Y or N with LUMSETUP");
}

// Decides where later checks look for screens, through `check.prefix`, and whether looking makes
// sense, through `check.screens_findable`. It reads `check.count`, so screen_count must have been
// evaluated before.
void check_screen_path(BoardCheck& check) {
  const std::string& path = check.settings.screen_path;
  check.prefix = path;
  if (path.empty()) return;  // the board directory
  if (is_separator(path.back())) {
    if (!directory_exists(path, check.find)) {
      check.report.error(data_file::settings, "screen_path " + quoted(path) +
                                                  " names no directory that exists: callers see \"File not found - " +
                                                  path + rotation_screen(1) +
                                                  "\" and the like instead of every screen; create the "
                                                  "directory or correct screen_path with LUMSETUP");
      check.screens_findable = false;
    }
    return;
  }
  // Without its closing separator the path runs into the file names. That
  // may be meant (a prefix of the names) only if screens are found so.
  for (int k = 1; k <= std::max(check.count, 1); ++k) {
    // One screen found under the unaltered path is enough to treat it as a name prefix. The upper
    // bound of at least 1 means that the first screen is tried even when screen_count is not
    // valid. The prefix stays as it is, since the door finds screens with it.
    if (found_by_type(path + rotation_screen(k), check.find)) {
      check.report.warning(data_file::settings,
                           "screen_path " + quoted(path) +
                               " does not end in a backslash or slash, so it runs into the file "
                               "names: LUMEN-3 shows " +
                               path + rotation_screen(k) +
                               "; if the screens are meant to be in a directory, end it with a backslash");
      return;
    }
  }
  // The suggested separator follows the path's own style: "art/new" gets a slash, while "ART",
  // "ART\NEW" and a mixture of both get a backslash.
  const bool forward = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
  const std::string fixed = path + (forward ? '/' : '\\');
  if (directory_exists(fixed, check.find)) {
    check.report.error(data_file::settings, "screen_path " + quoted(path) + " lacks its closing backslash: LUMEN-3 asks for " +
                                                path + rotation_screen(1) + " instead of " + fixed + rotation_screen(1) +
                                                ", so callers see \"File not found\" "
                                                "instead of every screen; write it as " +
                                                quoted(fixed) + " with LUMSETUP");
    check.prefix = fixed;  // the screens are checked where they were meant to be
    return;
  }
  check.report.error(data_file::settings, "screen_path " + quoted(path) +
                                              " lacks its closing backslash and names no directory that exists: "
                                              "callers see \"File not found - " +
                                              path + rotation_screen(1) +
                                              "\" and the like instead of every screen; correct it with LUMSETUP");
  // No directory is found with or without the separator, so looking for each screen would only
  // repeat this one error.
  check.screens_findable = false;
}

}  // namespace

// Fills `check.settings` even from a damaged file, then judges the values that were read. Later
// steps depend on earlier ones: the count of values read decides which may be judged, and
// screen_count comes before screen_path, which uses its result.
void check_settings(BoardCheck& check) {
  Settings& settings = check.settings;
  // No item holds a line end, so a field still holding one was never read.
  const std::string unread = "\n";
  std::array<std::string*, 5> fields = {&settings.ask_first, &settings.special_dates, &settings.screen_path,
                                        &settings.screen_count, &settings.board_name};
  // The marks let the catch block see how far read_settings came before it threw: the first field
  // still marked is the first one missing. This relies on the fields being filled in the order of
  // the array.
  for (std::string* field : fields) *field = unread;
  const char* const denied = " at every logon and shows no screen";
  try {
    read_settings(settings, data_file::settings);
    check.values_read = 5;
    // The settings were readable here, but perhaps not for the door's user, who may have fewer
    // rights.
    check_user_reads(check, data_file::settings, "LUMEN-3", denied);
  } catch (const FileError& error) {
    while (check.values_read < 5 && *fields[check.values_read] != unread) ++check.values_read;
    // The marks must not outlive this block, or later code would take a bare line end for a
    // setting.
    for (std::string* field : fields) {
      if (*field == unread) field->clear();
    }
    // The file opened but was too short. With two values in it, values_read is 2 and the message
    // says it ends before screen_path. The user's access is checked here too, since a short file
    // can be closed to the door as well.
    if (error.reason == kPastEnd) {
      check_user_reads(check, data_file::settings, "LUMEN-3", denied);
      check.report.error(data_file::settings,
                         "holds " + std::to_string(check.values_read) + " of its 5 values and ends before " +
                             kFieldNames[check.values_read] + ": LUMEN-3 ends with " + door_error(error) +
                             " at every logon and shows no screen; save the settings again with LUMSETUP");
    } else {
      check.report.error(data_file::settings,
                         (error.reason == "file not found" ? "missing" : "cannot be read (" + error.reason + ")") +
                             std::string(": LUMEN-3 ends with ") + door_error(error) +
                             " at every logon and shows no screen; create it with LUMSETUP");
    }
  }
  // The numbers given to `known` are places in `fields`, so a value that was never read is not
  // reported a second time as empty or wrong.
  if (check.known(0)) {
    check_yes_no(check, "ask_first", settings.ask_first, "LUMEN-3 never asks callers before the screens");
  }
  if (check.known(1)) {
    check_yes_no(check, "special_dates", settings.special_dates, "LUMEN-3 never looks for date screens at logon");
  }
  if (check.known(3)) {
    check.count = rotation_count(settings.screen_count);
    // rotation_count gives 0 for a value that is not one of the listed numbers.
    if (check.count == 0) {
      check.report.error(data_file::settings, "screen_count is " + quoted(settings.screen_count) +
                                                  ", not 5, 10, 15, 20, 25 or 30: LUMEN-3 shows no rotation screen "
                                                  "at any logon; set it with LUMSETUP");
    }
  }
  if (check.known(2)) {
    check_screen_path(check);
  } else {
    // Without a screen_path there is no telling where the screens lie, so they must not be
    // reported as missing one by one.
    check.screens_findable = false;
  }
}

}  // namespace lumen::check
