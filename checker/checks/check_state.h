// What the parts of the board check share while they run (board_check.cpp
// runs them in order): the report, what the page is to show, the door's
// user, the board's directory index, the settings as read, and the files
// already named or examined. Each part lives in a unit of its own:
//   settings_check   LUMEN-A.CFG and its screen_path
//   rotation_check   LAST.RAN and the rotation screens
//   dates_check      DATES.DEF and its screens
//   lists_check      FILE.DEF with its pictures, and WHO.REG
//   directory_check  what else the board directory holds
//   screen_check     one screen or picture, as TYPE finds and shows it
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "board/settings.h"
#include "checker/door_user.h"
#include "checker/entry_index.h"
#include "checker/inventory.h"
#include "checker/report.h"
#include "checker/checks/screen_check.h"
#include "checker/utf8_text.h"
#include "platform/files.h"

namespace lumen::check {

using Level = Finding::Level;

// The file number the check reads a list with (the settings reader uses 1).
constexpr int kFile = 2;
// The file layer's reason for a read past the last item.
constexpr std::string_view kPastEnd = "input past end of file";

inline bool yes(const std::string& value) { return value == "Y" || value == "y"; }

// The line LUMEN-3 ends with when this error reaches it.
inline std::string door_error(const FileError& error) {
  return "\"LUMEN-3: " + error.file + ": " + error.reason + "\"";
}

// The board directory as findings about it name it.
std::string board_directory();

// One kind of finding about the items of a list. A huge list still gives
// a report a sysop can read, and the check keeps nothing for each item:
// the first kShownPerKind findings of a kind are reported one by one, the
// rest counted, and said in one line after the list.
constexpr int kShownPerKind = 100;
struct Kind {
  Level level;
  std::string_view list;  // the file the "... and N more" line is about
  const char* what;       // what the findings not shown are
  int shown = 0;
  int unshown = 0;
};

// The kinds of finding about a screen a list names that TYPE cannot show.
struct Unshowable {
  Kind missing;  // missing or unreadable
  Kind special;  // a FIFO or a device
  Kind outside;  // out of the board
};

struct BoardCheck {
  BoardCheck(Report& report, Inventory& seen, const DoorUser* user);

  Report& report;
  Inventory& seen;
  const DoorUser* user;  // the door's user, when the check was given one and they may enter the board
  const bool user_given;
  EntryIndex index;
  const EntryLookup find;
  BoardRoots roots;  // where the board's screens and pictures may lie
  Settings settings;
  int values_read = 0;
  int count = 0;                 // the rotation length, 0 when screen_count is none
  std::string prefix;            // what goes in front of every screen name
  bool screens_findable = true;  // false when screen_path leads nowhere (reported once)
  std::set<std::pair<dev_t, ino_t>> examined;
  std::set<std::pair<dev_t, ino_t>> named;  // the files the board names: data files, screens, pictures
  std::string last_remembered;
  // --ansi=off: screens and pictures without a plain-text twin are noted,
  // the first kShownPerKind of them one by one.
  bool plain_callers = false;
  int without_twin = 0;

  bool known(int field) const { return field < values_read; }

  // Reports the finding unless its kind's share is used up; true when it
  // was reported.
  bool say(Kind& kind, std::string_view file, const std::string& text);
  // The "... and N more" line of a kind, if any were left unshown.
  void say_rest(const Kind& kind);
};

// The parts, in the order board_check runs them.
void check_settings(BoardCheck& check);
void check_position(BoardCheck& check);
void check_rotation_screens(BoardCheck& check);
void check_dates(BoardCheck& check);
void check_pictures(BoardCheck& check);
void check_supporters(BoardCheck& check);
void check_stray_temporaries(BoardCheck& check);
void check_what_easel_shows(BoardCheck& check);

// A screen or picture TYPE shows as `name`: its art checked, or why a
// caller sees TYPE's complaint instead (`seen` words what that costs them,
// `fix` what to do about a missing one), a finding of the kinds in `kinds`
// when a list names it. True when a finding about the name itself was
// reported.
bool check_art(BoardCheck& check, const std::string& name, const std::function<std::string(const std::string&)>& seen,
               const std::string& fix, Unshowable* kinds = nullptr);

// Whether TYPE finds something as `name` (a file, or a FIFO or device it
// refuses), looked up by `find`.
bool found_by_type(const std::string& name, const EntryLookup& find);

// The warning about a screen or picture out of the board (what
// open_screen found), from "is a link to ..." on.
std::string out_of_board(const ScreenFile& file);

// A list the page would publish (FILE.DEF, WHO.REG, DATES.DEF) whose real
// path leaves the board: reported as a warning, and true, so that it is not
// read. LUMEN-3 reads it there all the same; LUMCHECK, often run as root,
// would put on the page what only root may read.
bool list_out_of_board(BoardCheck& check, std::string_view file);

// Notes the file TYPE finds as `name` as one the board names. A list
// naming one screen again and again looks it up once.
void remember(BoardCheck& check, const std::string& name);

// Whether a file TYPE finds as `name` may be found and read by the door's
// user, when the check was given one.
std::optional<Denial> user_read_denied(BoardCheck& check, std::string_view name);

// A data file LUMEN-3 opens that the door's user may not find or read: an
// error saying that `program` then ends with the door's error line for it,
// and `after` that ("at every logon"). True when reported.
bool check_user_reads(BoardCheck& check, std::string_view file, std::string_view program, std::string_view after);

// One warning for a list saved as UTF-8: `shows` says who shows its items
// to whom ("/R shows callers"), `item` what an item is.
void report_utf8(BoardCheck& check, std::string_view file, const Utf8Items& found, const char* item,
                 const char* shows);

}  // namespace lumen::check
