#include "checker/board_check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <compare>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/art.h"
#include "common/clock.h"
#include "common/data_files.h"
#include "common/command_interpreter.h"
#include "common/dos_path.h"
#include "common/files.h"
#include "common/settings.h"
#include "displayer/picture_names.h"
#include "displayer/rotation.h"
#include "displayer/supporters_list.h"

namespace lumen::check {
namespace {

constexpr char kSettingsFile[] = "LUMEN-A.CFG";
constexpr char kPositionFile[] = "LAST.RAN";
constexpr char kDatesFile[] = "DATES.DEF";
constexpr char kPicturesFile[] = "FILE.DEF";
constexpr char kSupportersFile[] = "WHO.REG";
constexpr int kFile = 2;  // the settings reader uses file 1
constexpr int kMostScreens = 30;
// The file layer's reason for a read past the last item.
constexpr std::string_view kPastEnd = "input past end of file";

bool yes(const std::string& value) { return value == "Y" || value == "y"; }

// The line LUMEN-3 ends with when this error reaches it.
std::string door_error(const FileError& error) { return "\"LUMEN-3: " + error.file + ": " + error.reason + "\""; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Whether `prefix` followed by a file name names a file in an existing
// directory: the directory itself is found as prefix + ".".
bool directory_exists(const std::string& prefix) {
  const auto found = resolve_dos_path(prefix + ".");
  struct stat st {};
  return found && ::stat(found->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr std::string_view kSpecialFile =
    "is no regular file but a FIFO or a device: callers are shown whatever it gives, "
    "if anything, and the check does not read it; put a screen file in its place";

bool found_by_type(const std::string& name) {
  const TypeSource source = open_for_type(name, true);
  if (source.fd >= 0) ::close(source.fd);
  return source.fd >= 0 || source.special;
}

struct Date {
  int year, month, day;
  auto operator<=>(const Date&) const = default;
};

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool real_date(const Date& date) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  const int days = kDays[date.month - 1] + (date.month == 2 && leap(date.year) ? 1 : 0);
  return date.day <= days;
}

bool digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An item of the form today() gives, MM-DD-YYYY, as numbers (not yet known
// to be a real date); nullopt for any other form.
std::optional<Date> date_form(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  if (!digits(text.substr(0, 2)) || !digits(text.substr(3, 2)) || !digits(text.substr(6, 4))) return std::nullopt;
  return Date{std::stoi(std::string(text.substr(6, 4))), std::stoi(std::string(text.substr(0, 2))),
              std::stoi(std::string(text.substr(3, 2)))};
}

std::string written(const Date& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

// The MM-DD-YYYY form of a date typed another way that still says month,
// day and a four-digit year ("12/25/2026", "2-14-2027"), if it is a real date.
std::optional<std::string> meant_date(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto end = text.find_first_of("-/.");
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (parts.size() != 3 || parts[0].size() > 2 || parts[1].size() > 2 || parts[2].size() != 4) return std::nullopt;
  for (std::string_view part : parts) {
    if (!digits(part)) return std::nullopt;
  }
  const Date date{std::stoi(std::string(parts[2])), std::stoi(std::string(parts[0])), std::stoi(std::string(parts[1]))};
  if (!real_date(date)) return std::nullopt;
  return written(date);
}

class BoardCheck {
 public:
  explicit BoardCheck(Report& report) : report_(report) {}

  void run() {
    check_settings();
    check_position();
    if (count_ > 0 && screens_findable_) check_rotation_screens();
    if (known(1) && yes(settings_.special_dates)) check_dates();
    check_pictures();
    check_supporters();
    check_stray_temporaries();
  }

 private:
  static constexpr std::array<const char*, 5> kFieldNames = {"ask_first", "special_dates", "screen_path",
                                                             "screen_count", "board_name"};

  bool known(int field) const { return field < values_read_; }

  void check_settings() {
    // No item holds a line end, so a field still holding one was never read.
    const std::string unread = "\n";
    std::array<std::string*, 5> fields = {&settings_.ask_first, &settings_.special_dates, &settings_.screen_path,
                                          &settings_.screen_count, &settings_.board_name};
    for (std::string* field : fields) *field = unread;
    try {
      read_settings(settings_, kSettingsFile);
      values_read_ = 5;
    } catch (const FileError& error) {
      while (values_read_ < 5 && *fields[values_read_] != unread) ++values_read_;
      for (std::string* field : fields) {
        if (*field == unread) field->clear();
      }
      if (error.reason != kPastEnd) {
        report_.error(kSettingsFile,
                      (error.reason == "file not found" ? "missing" : "cannot be read (" + error.reason + ")") +
                          std::string(": LUMEN-3 ends with ") + door_error(error) +
                          " at every logon and shows no screen; create it with LUMSETUP");
      } else {
        std::string text = "holds " + std::to_string(values_read_) + " of its 5 values and ends before " +
                           kFieldNames[values_read_] + ": LUMEN-3 ends with " + door_error(error) +
                           " at every logon and shows no screen; save the settings again with LUMSETUP";
        report_.error(kSettingsFile, text);
      }
    }
    if (known(0)) check_yes_no("ask_first", settings_.ask_first, "LUMEN-3 never asks callers before the screens");
    if (known(1))
      check_yes_no("special_dates", settings_.special_dates, "LUMEN-3 never looks for date screens at logon");
    if (known(3)) {
      count_ = rotation_count(settings_.screen_count);
      if (count_ == 0) {
        report_.error(kSettingsFile, "screen_count is " + quoted(settings_.screen_count) +
                                         ", not 5, 10, 15, 20, 25 or 30: LUMEN-3 shows no rotation screen at any "
                                         "logon; set it with LUMSETUP");
      }
    }
    if (known(2)) {
      check_screen_path();
    } else {
      screens_findable_ = false;
    }
  }

  // A rewrite of a state file killed before its rename (SIGKILL, a crash,
  // a power loss) leaves its temporary file, ".NAME.XXXXXX", beside it. The
  // turns' lock file (".LAST.RAN.lock") is no such file.
  void check_stray_temporaries() {
    DIR* dir = ::opendir(".");
    if (!dir) return;
    std::vector<std::pair<std::string, std::string_view>> strays;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      for (const std::string_view of : {data_file::last_ran, data_file::settings}) {
        if (temporary_of(name, of)) strays.emplace_back(name, of);
      }
    }
    ::closedir(dir);
    std::sort(strays.begin(), strays.end());
    for (const auto& [name, of] : strays) {
      report_.warning(name, "is the temporary file of a rewrite of " + std::string(of) +
                                " that was killed before it finished: no program reads it; it can be removed "
                                "when no logon runs");
    }
  }

  static bool temporary_of(std::string_view name, std::string_view of) {
    if (name.size() != of.size() + 8 || name[0] != '.' || name[of.size() + 1] != '.') return false;
    for (std::size_t i = 0; i < of.size(); ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(name[i + 1]) != lower(of[i])) return false;
    }
    for (const char c : name.substr(of.size() + 2)) {
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
  }

  void check_yes_no(const char* field, const std::string& value, const char* meaning) {
    if (value == "Y" || value == "y" || value == "N" || value == "n") return;
    report_.warning(kSettingsFile, std::string(field) + " is " + (value.empty() ? "empty" : quoted(value)) +
                                       ", which means no (only Y or y means yes): " + meaning +
                                       "; set it to Y or N with LUMSETUP");
  }

  void check_screen_path() {
    const std::string& path = settings_.screen_path;
    prefix_ = path;
    if (path.empty()) return;  // the board directory
    if (is_separator(path.back())) {
      if (!directory_exists(path)) {
        report_.error(kSettingsFile, "screen_path " + quoted(path) +
                                         " names no directory that exists: callers see \"File not found - " + path +
                                         rotation_screen(1) +
                                         "\" and the like instead of every screen; create the "
                                         "directory or correct screen_path with LUMSETUP");
        screens_findable_ = false;
      }
      return;
    }
    // Without its closing separator the path runs into the file names. That
    // may be meant (a prefix of the names) only if screens are found so.
    for (int k = 1; k <= std::max(count_, 1); ++k) {
      if (found_by_type(path + rotation_screen(k))) {
        report_.warning(kSettingsFile, "screen_path " + quoted(path) +
                                           " does not end in a backslash or slash, so it runs into the file "
                                           "names: LUMEN-3 shows " +
                                           path + rotation_screen(k) +
                                           "; if the screens are meant to be in a directory, end it with a backslash");
        return;
      }
    }
    const bool forward = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    const std::string fixed = path + (forward ? '/' : '\\');
    if (directory_exists(fixed)) {
      report_.error(kSettingsFile, "screen_path " + quoted(path) + " lacks its closing backslash: LUMEN-3 asks for " +
                                       path + rotation_screen(1) + " instead of " + fixed + rotation_screen(1) +
                                       ", so callers see \"File not found\" "
                                       "instead of every screen; write it as " +
                                       quoted(fixed) + " with LUMSETUP");
      prefix_ = fixed;  // the screens are checked where they were meant to be
      return;
    }
    report_.error(kSettingsFile, "screen_path " + quoted(path) +
                                     " lacks its closing backslash and names no directory that exists: callers see "
                                     "\"File not found - " +
                                     path + rotation_screen(1) +
                                     "\" and the like instead of every screen; correct it with LUMSETUP");
    screens_findable_ = false;
  }

  void check_position() {
    std::string position;
    try {
      open(kPositionFile, Mode::input, kFile);
      position = read_item(kFile);
      close(kFile);
    } catch (const FileError& error) {
      close(kFile);
      const std::string what = error.reason == "file not found" ? "missing"
                               : error.reason == kPastEnd       ? "empty"
                                                                : "cannot be read (" + error.reason + ")";
      report_.error(kPositionFile, what + ": LUMEN-3 ends with " + door_error(error) +
                                       " at every logon, before the rotation screen; reset the rotation with "
                                       "LUMSETUP (File Creation)");
      return;
    }
    const int k = rotation_position(position, kMostScreens);
    if (k == 0) {
      report_.error(kPositionFile, "holds " + (position.empty() ? std::string("an empty line") : quoted(position)) +
                                       ", which is no screen position (a number from 1 to " +
                                       std::to_string(count_ > 0 ? count_ : kMostScreens) +
                                       ", no leading zero): LUMEN-3 shows no rotation screen at any logon; reset the "
                                       "rotation with LUMSETUP (File Creation)");
      return;
    }
    if (count_ > 0 && k > count_) {
      report_.error(kPositionFile, "holds " + position + ", above screen_count " + settings_.screen_count +
                                       ": LUMEN-3 shows no rotation screen at any logon until LAST.RAN is reset; reset "
                                       "the rotation with LUMSETUP (File Creation)");
      return;
    }
    const std::string shown =
        count_ > 0 ? "every logon shows " + rotation_screen(k) + " again" : "the screen never changes";
    const auto path = find_entry("", kPositionFile);
    if (path && write_protected(*path)) {
      report_.warning(kPositionFile, "is write-protected, so the rotation is frozen: " + shown +
                                         ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\" instead of "
                                         "waiting for Enter; if that is not meant, make it writable (chmod u+w)");
    } else if (::access(".", W_OK) != 0) {
      report_.warning(kPositionFile,
                      "cannot be replaced: the board directory is not writable, so the rotation is "
                      "frozen: " +
                          shown +
                          ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access "
                          "denied\"; if that is not meant, make the directory writable");
    }
  }

  void check_rotation_screens() {
    for (int k = 1; k <= count_; ++k) {
      const std::string name = prefix_ + rotation_screen(k);
      check_art(name, [k](const std::string& complaint) {
        return ": the caller at rotation position " + std::to_string(k) + " sees \"" + complaint +
               "\" instead of a screen; add the screen";
      });
    }
  }

  void check_dates() {
    try {
      open(kDatesFile, Mode::input, kFile);
    } catch (const FileError& error) {
      report_.error(kDatesFile,
                    (error.reason == "file not found" ? "missing" : "cannot be read (" + error.reason + ")") +
                        std::string(" while special_dates is ") + settings_.special_dates + ": LUMEN-3 ends with " +
                        door_error(error) +
                        " at every logon, before the rotation screen; create it with LUMSETUP (File "
                        "Creation) or set special_dates to N");
      return;
    }
    const std::optional<Date> today_date = date_form(today());
    int entries = 0;
    int real = 0;
    int coming = 0;
    std::optional<Date> latest;
    std::map<std::string, std::pair<int, std::string>> first_of_day;
    for (;;) {
      std::string date, file;
      try {
        date = read_item(kFile);
      } catch (const FileError&) {
        break;
      }
      ++entries;
      try {
        file = read_item(kFile);
      } catch (const FileError&) {
        report_.error(kDatesFile, "its last entry, " + quoted(date) +
                                      ", has no file name after it: LUMEN-3 never "
                                      "looks at that date; put the screen's name on the line after it");
        break;
      }
      const std::string entry = "entry " + std::to_string(entries) + ", " + quoted(date);
      const std::string never = file.empty() ? "its screen never shows" : file + " never shows";
      const std::optional<Date> form = date_form(date);
      if (!form) {
        const auto meant = meant_date(date);
        report_.error(kDatesFile, entry + ", is not a date written MM-DD-YYYY: it never matches, so " + never +
                                      (meant ? "; write it as " + *meant
                                             : "; write it with a two-digit month and day and a four-digit year, "
                                               "as in 12-25-2026"));
        continue;
      }
      if (!real_date(*form)) {
        report_.error(kDatesFile, entry + ", is no real date: that day never comes, so " + never);
        continue;
      }
      ++real;
      if (!latest || *form > *latest) latest = form;
      if (today_date && *form < *today_date) continue;  // over: nothing of it shows again
      ++coming;
      const auto [first, added] = first_of_day.try_emplace(date, entries, file);
      if (!added) {
        report_.warning(kDatesFile, entry + ", repeats the date of entry " + std::to_string(first->second.first) +
                                        ": only the first entry for a day shows (" + first->second.second + "), so " +
                                        never);
        continue;
      }
      if (file.empty()) {
        report_.error(kDatesFile, entry +
                                      ", has an empty file name: on that day callers see a complaint instead "
                                      "of a screen; put the screen's name on the line after the date");
        continue;
      }
      if (!screens_findable_) continue;  // the screen path is reported already
      const std::string name = prefix_ + file;
      check_art(name, [&date, entries](const std::string& complaint) {
        return ": DATES.DEF shows it on " + date + " (entry " + std::to_string(entries) + "), and callers see \"" +
               complaint + "\" that day instead; add the screen or correct the entry";
      });
    }
    close(kFile);
    if (entries == 0) {
      report_.warning(kDatesFile, "holds no entries while special_dates is " + settings_.special_dates +
                                      ": no date screen ever shows; add dates with LUMSETUP (File Creation) or set "
                                      "special_dates to N");
    } else if (real > 0 && coming == 0) {
      report_.warning(kDatesFile, "every date in it is past (the latest is " + written(*latest) +
                                      "): no date screen will show again; add coming dates with LUMSETUP (File "
                                      "Creation) or set special_dates to N");
    }
  }

  // A list read as its program reads it, up to its end marker.
  struct List {
    bool opened = false;  // false when the file could not be opened (reported)
    bool ended = false;   // false when the file ends before an end marker
    std::vector<std::string> items;
  };
  List read_list(const char* file, bool (*is_end)(std::string_view), const char* program) {
    List list;
    try {
      open(file, Mode::input, kFile);
    } catch (const FileError& error) {
      if (error.reason == "file not found") {
        report_.warning(file, std::string("missing: if the board offers ") + program + ", LUMEN-3 ends with " +
                                  door_error(error) + " there; create it, ended by a line END");
      } else {
        report_.error(file, "cannot be read (" + error.reason + "): " + program + " ends with " + door_error(error) +
                                "; make it readable");
      }
      return list;
    }
    list.opened = true;
    try {
      for (;;) {
        std::string item = read_item(kFile);
        if ((list.ended = is_end(item))) break;
        list.items.push_back(std::move(item));
      }
    } catch (const FileError&) {
    }
    close(kFile);
    return list;
  }

  void check_pictures() {
    const List list = read_list(kPicturesFile, picture_list_end, "Easel (LUMEN-3 /A)");
    if (!list.opened) return;
    if (!list.ended) {
      bool title_case = false;
      for (const std::string& item : list.items) title_case = title_case || item == "End";
      report_.error(
          kPicturesFile,
          std::string("has no end marker") + (title_case ? " (End is none here: only END or end)" : "") +
              ": Easel lists every item, then LUMEN-3 ends with \"LUMEN-3: FILE.DEF: " + std::string(kPastEnd) +
              "\" and callers never reach its command bar; add a "
              "line END at its end");
    }
    std::set<std::string> seen;
    for (const std::string& item : list.items) {
      if (item.find_first_not_of(' ') == std::string::npos) continue;  // an empty line of the list
      // An item may be one name with blanks in it, or several names.
      if (plain_file_name(item) && found_by_type(item)) {
        check_picture(item, seen);
        continue;
      }
      std::size_t at = 0;
      while ((at = item.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = item.find(' ', at);
        check_picture(item.substr(at, end - at), seen);
        at = end;
      }
    }
  }

  void check_picture(const std::string& name, std::set<std::string>& seen) {
    if (!seen.insert(name).second) return;
    switch (refused_name(name)) {
      case NameRefusal::path:
        report_.error(kPicturesFile, "lists " + quoted(name) +
                                         ", a name Easel refuses (it holds a drive, a directory, a redirection or a "
                                         "pipe): a caller who types it gets the command bar back and no picture; keep "
                                         "the picture in the board directory and list its plain name");
        return;
      case NameRefusal::device:
        report_.error(kPicturesFile, "lists " + quoted(name) +
                                         ", a device name (CON, AUX, PRN, NUL, COM1 to 9, LPT1 to 9, with any "
                                         "extension) that Easel refuses: a caller who types it gets no picture; "
                                         "rename the picture");
        return;
      case NameRefusal::none:
        break;
    }
    check_art(name, [](const std::string& complaint) {
      return ": FILE.DEF lists it, and a caller who types it sees \"" + complaint +
             "\"; add the picture to the board directory or take it off the list";
    });
  }

  void check_supporters() {
    const List list = read_list(kSupportersFile, supporters_list_end, "the supporters list (LUMEN-3 /R)");
    if (list.opened && !list.ended) {
      report_.error(kSupportersFile,
                    "has no end marker: LUMEN-3 /R lists every name, then ends with \"LUMEN-3: "
                    "WHO.REG: " +
                        std::string(kPastEnd) +
                        "\" before its thanks bar and closing "
                        "lines; add a line END at its end");
    }
  }

  // A screen or picture TYPE shows as `name`: its art checked, or why a
  // caller sees TYPE's complaint instead (`seen` words what that costs them).
  void check_art(const std::string& name, const std::function<std::string(const std::string&)>& seen) {
    const TypeSource source = open_for_type(name, true);
    if (source.special) {
      report_.warning(name, std::string(kSpecialFile));
    } else if (source.fd < 0) {
      report_.error(name, (source.complaint == "Access denied" ? "cannot be read" : "missing") + seen(source.complaint));
    } else {
      examine(name, source.fd);
    }
  }

  // The art checks of a screen or picture, once for each file however many
  // names lead to it.
  void examine(const std::string& name, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !examined_.insert({st.st_dev, st.st_ino}).second) {
      ::close(fd);
      return;
    }
    const ArtFacts facts = examine_art(fd);
    ::close(fd);
    report_art(name, facts);
  }

  void report_art(const std::string& name, const ArtFacts& facts) {
    if (facts.sauce) {
      const Sauce& sauce = *facts.sauce;
      std::string text = "SAUCE record: title " + quoted(sauce.title) + ", author " + quoted(sauce.author);
      if (!sauce.group.empty()) text += ", group " + quoted(sauce.group);
      text += sauce.width() > 0 ? ", " + std::to_string(sauce.width()) + " columns" : ", no width given";
      text += sauce.ice_colours() ? ", iCE colours on" : ", iCE colours off";
      if (!sauce.comments.empty()) text += ", " + std::to_string(sauce.comments.size()) + " comment lines";
      report_.note(name, text);
    }
    if (facts.record_shown) {
      report_.error(name,
                    "its SAUCE record has no end-of-file byte 0x1A before it, so TYPE sends the record to "
                    "callers as text at the end of the screen; put a 0x1A byte in front of the record");
    }
    if (facts.stray > 0) {
      report_.warning(name, "TYPE stops at the end-of-file byte 0x1A at offset " + std::to_string(*facts.end_mark) +
                                "; the " + std::to_string(facts.stray) +
                                " bytes after it are not a SAUCE record "
                                "and never show: if they belong to the screen, remove that byte");
    }
    if (facts.first_wide_row > 0) {
      report_.warning(name, "row " + std::to_string(facts.first_wide_row) +
                                " runs past column 80 (the widest row "
                                "reaches " +
                                (facts.width >= kMostColumnsDrawn ? "at least " : "") + "column " +
                                std::to_string(facts.width) +
                                "): an 80-column terminal wraps it onto "
                                "the next row and moves the rest of the screen down; keep every row within 80 columns");
    }
    const std::string cursor_hint = facts.drawn_rows < facts.rows ? " (the last line end takes the cursor to row " +
                                                                        std::to_string(facts.rows) + ": drop it)"
                                                                  : "";
    if (facts.rows > kScreenRows) {
      report_.warning(name, "takes " + std::to_string(facts.rows) + " rows" + cursor_hint +
                                ": a 25-row screen scrolls while it draws and its top " +
                                std::to_string(facts.rows - kScreenRows) + " (on an 80x24 host " +
                                std::to_string(facts.rows - kShortScreenRows) +
                                ") rows are lost; keep it within 24 rows");
    } else if (facts.rows > kShortScreenRows) {
      report_.warning(name, "takes 25 rows" + cursor_hint +
                                ": an 80x24 host scrolls while it draws and its top row is lost; keep it within 24 "
                                "rows");
    }
    if (facts.sauce && facts.sauce->ice_colours() && facts.blink) {
      report_.warning(name,
                      "is drawn for iCE colours (its SAUCE record says so), where blinking stands for a bright "
                      "background: callers' terminals show those characters blinking on a dark background "
                      "instead; redraw it without iCE colours");
    }
  }

  Report& report_;
  Settings settings_;
  int values_read_ = 0;
  int count_ = 0;                 // the rotation length, 0 when screen_count is none
  std::string prefix_;            // what goes in front of every screen name
  bool screens_findable_ = true;  // false when screen_path leads nowhere (reported once)
  std::set<std::pair<dev_t, ino_t>> examined_;
};

}  // namespace

void check_board(Report& report) { BoardCheck(report).run(); }

}  // namespace lumen::check
