#include "checker/board_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <compare>
#include <cstdint>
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
#include "checker/door_user.h"
#include "checker/entry_index.h"
#include "checker/inventory.h"
#include "checker/utf8_text.h"
#include "board/board_rules.h"
#include "platform/clock.h"
#include "board/data_files.h"
#include "board/command_interpreter.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "board/settings.h"

namespace lumen::check {
namespace {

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
bool directory_exists(const std::string& prefix, const EntryLookup& find) {
  const auto found = resolve_dos_path(prefix + ".", find);
  struct stat st {};
  return found && ::stat(found->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name DOS could hold: up to 8 characters, then optionally a dot and up
// to 3, of the letters, digits and the marks DOS allows. Names are looked up
// without regard to case, so small letters count as capitals.
bool dos_name(std::string_view name) {
  constexpr std::string_view kMarks = "!#$%&'()-@^_`{}~";
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (const std::string_view part : {base, extension}) {
    for (const char c : part) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (!letter && kMarks.find(c) == std::string_view::npos) return false;
    }
  }
  return true;
}

bool found_by_type(const std::string& name, const EntryLookup& find) {
  const TypeSource source = open_for_type(name, find);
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

// The month, day and four-digit year of a date typed another way that still
// says them in that order ("12/25/2026", "2-14-2027"), not yet known to be a
// real date; nullopt for any other text.
std::optional<Date> loose_date_form(std::string_view text) {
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
  return Date{std::stoi(std::string(parts[2])), std::stoi(std::string(parts[0])), std::stoi(std::string(parts[1]))};
}

// What a DATES.DEF date item says.
struct DateMeaning {
  bool exact = false;        // written MM-DD-YYYY, the form LUMEN-3 matches
  std::optional<Date> date;  // the month, day and year it gives, in either form
  bool real = false;         // and that is a day of the calendar
};

DateMeaning date_meaning(std::string_view text) {
  DateMeaning meaning;
  meaning.date = date_form(text);
  meaning.exact = meaning.date.has_value();
  if (!meaning.exact) meaning.date = loose_date_form(text);
  meaning.real = meaning.date && real_date(*meaning.date);
  return meaning;
}

// Why a date of the MM-DD-YYYY numbers is no day of the calendar.
std::string why_unreal(const Date& date) {
  static constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
  if (date.month < 1 || date.month > 12) return "there is no month " + std::to_string(date.month);
  if (date.day < 1) return "there is no day 0";
  int days = 1;
  while (real_date(Date{date.year, date.month, days + 1})) ++days;
  return std::string(kMonths[date.month - 1]) + " " + std::to_string(date.year) + " has " + std::to_string(days) +
         " days";
}

// Days since 1 March of year 0 of a real date (the proleptic Gregorian
// calendar), so that consecutive days have consecutive numbers.
int day_number(const Date& date) {
  const int year = date.year - (date.month <= 2 ? 1 : 0);
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int of_era = year - era * 400;
  const int of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int day_of_era = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
  return era * 146097 + day_of_era;
}

// A set of days counted from today: a bit each, up to the latest one in it
// (at most the days up to the year 9999, 3.7 million bits).
class DaySet {
 public:
  // Adds the day; false when it was in the set already.
  bool insert(int day) {
    const auto word = static_cast<std::size_t>(day) / 64;
    if (word >= bits_.size()) bits_.resize(word + 1);
    const std::uint64_t bit = std::uint64_t{1} << (day % 64);
    const bool added = (bits_[word] & bit) == 0;
    bits_[word] |= bit;
    return added;
  }
  bool contains(int day) const {
    const auto word = static_cast<std::size_t>(day) / 64;
    return word < bits_.size() && (bits_[word] & (std::uint64_t{1} << (day % 64))) != 0;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

class BoardCheck {
 public:
  BoardCheck(Report& report, Inventory& inventory, const DoorUser* user)
      : report_(report), seen_(inventory), user_(user) {}

  void run() {
    check_door_user_enters();
    check_settings();
    seen_.settings = settings_;
    seen_.values_read = values_read_;
    seen_.count = count_;
    seen_.today = today();
    for (int k = 1; k <= count_; ++k) {
      seen_.rotation.push_back({settings_.screen_path + rotation_screen(k), prefix_ + rotation_screen(k)});
    }
    check_position();
    if (count_ > 0 && screens_findable_) check_rotation_screens();
    if (known(1) && yes(settings_.special_dates)) check_dates();
    check_pictures();
    check_supporters();
    check_stray_temporaries();
    check_what_easel_shows();
  }

 private:
  static constexpr std::array<const char*, 5> kFieldNames = {"ask_first", "special_dates", "screen_path",
                                                             "screen_count", "board_name"};

  bool known(int field) const { return field < values_read_; }

  // The board directory as findings about it name it.
  static std::string board_directory() {
    char here[4096];
    return ::getcwd(here, sizeof here) != nullptr ? here : ".";
  }

  // A door user who cannot reach the board directory reads none of its
  // files: said once, and the files are not checked for that user.
  void check_door_user_enters() {
    if (!user_) return;
    const auto denied = enter_denied(*user_, ".");
    if (!denied) return;
    report_.error(board_directory(), "the board directory is closed to " + user_->name + ", the door's user (" + denied->why +
                             "): LUMEN-3 run as " + user_->name + " reads none of its files; " + denied->fix);
    user_ = nullptr;
  }

  void check_settings() {
    // No item holds a line end, so a field still holding one was never read.
    const std::string unread = "\n";
    std::array<std::string*, 5> fields = {&settings_.ask_first, &settings_.special_dates, &settings_.screen_path,
                                          &settings_.screen_count, &settings_.board_name};
    for (std::string* field : fields) *field = unread;
    try {
      read_settings(settings_, data_file::settings);
      values_read_ = 5;
      check_user_reads(data_file::settings, "LUMEN-3 ends with \"LUMEN-3: " + std::string(data_file::settings) +
                                          ": access denied\" at every logon and shows no screen");
    } catch (const FileError& error) {
      while (values_read_ < 5 && *fields[values_read_] != unread) ++values_read_;
      for (std::string* field : fields) {
        if (*field == unread) field->clear();
      }
      if (error.reason == kPastEnd) {
        check_user_reads(data_file::settings, "LUMEN-3 ends with \"LUMEN-3: " + std::string(data_file::settings) +
                                            ": access denied\" at every logon and shows no screen");
      }
      if (error.reason != kPastEnd) {
        report_.error(data_file::settings,
                      (error.reason == "file not found" ? "missing" : "cannot be read (" + error.reason + ")") +
                          std::string(": LUMEN-3 ends with ") + door_error(error) +
                          " at every logon and shows no screen; create it with LUMSETUP");
      } else {
        std::string text = "holds " + std::to_string(values_read_) + " of its 5 values and ends before " +
                           kFieldNames[values_read_] + ": LUMEN-3 ends with " + door_error(error) +
                           " at every logon and shows no screen; save the settings again with LUMSETUP";
        report_.error(data_file::settings, text);
      }
    }
    if (known(0)) check_yes_no("ask_first", settings_.ask_first, "LUMEN-3 never asks callers before the screens");
    if (known(1))
      check_yes_no("special_dates", settings_.special_dates, "LUMEN-3 never looks for date screens at logon");
    if (known(3)) {
      count_ = rotation_count(settings_.screen_count);
      if (count_ == 0) {
        report_.error(data_file::settings, "screen_count is " + quoted(settings_.screen_count) +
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
    const std::vector<std::string>* names = index_.names("");
    if (!names) return;
    std::vector<std::pair<std::string, std::string_view>> strays;
    for (const std::string& name : *names) {
      for (const std::string_view of : {data_file::last_ran, data_file::settings}) {
        if (temporary_of(name, of)) strays.emplace_back(name, of);
      }
    }
    std::sort(strays.begin(), strays.end());
    for (const auto& [name, of] : strays) {
      report_.warning(name, "is the temporary file of a rewrite of " + std::string(of) +
                                " that was killed before it finished: no program reads it; it can be removed "
                                "when no logon runs");
    }
  }

  static bool temporary_of(std::string_view name, std::string_view of) {
    const bool fixed = name.size() == of.size() + 5 && name.ends_with(".new");  // a rewrite under the turn's
    if ((name.size() != of.size() + 8 && !fixed) || name[0] != '.' || name[of.size() + 1] != '.') return false;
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
    report_.warning(data_file::settings, std::string(field) + " is " + (value.empty() ? "empty" : quoted(value)) +
                                       ", which means no (only Y or y means yes): " + meaning +
                                       "; set it to Y or N with LUMSETUP");
  }

  void check_screen_path() {
    const std::string& path = settings_.screen_path;
    prefix_ = path;
    if (path.empty()) return;  // the board directory
    if (is_separator(path.back())) {
      if (!directory_exists(path, find_)) {
        report_.error(data_file::settings, "screen_path " + quoted(path) +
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
      if (found_by_type(path + rotation_screen(k), find_)) {
        report_.warning(data_file::settings, "screen_path " + quoted(path) +
                                           " does not end in a backslash or slash, so it runs into the file "
                                           "names: LUMEN-3 shows " +
                                           path + rotation_screen(k) +
                                           "; if the screens are meant to be in a directory, end it with a backslash");
        return;
      }
    }
    const bool forward = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    const std::string fixed = path + (forward ? '/' : '\\');
    if (directory_exists(fixed, find_)) {
      report_.error(data_file::settings, "screen_path " + quoted(path) + " lacks its closing backslash: LUMEN-3 asks for " +
                                       path + rotation_screen(1) + " instead of " + fixed + rotation_screen(1) +
                                       ", so callers see \"File not found\" "
                                       "instead of every screen; write it as " +
                                       quoted(fixed) + " with LUMSETUP");
      prefix_ = fixed;  // the screens are checked where they were meant to be
      return;
    }
    report_.error(data_file::settings, "screen_path " + quoted(path) +
                                     " lacks its closing backslash and names no directory that exists: callers see "
                                     "\"File not found - " +
                                     path + rotation_screen(1) +
                                     "\" and the like instead of every screen; correct it with LUMSETUP");
    screens_findable_ = false;
  }

  void check_position() {
    std::string position;
    try {
      open(data_file::last_ran, Mode::input, kFile);
      position = read_item(kFile);
      close(kFile);
    } catch (const FileError& error) {
      close(kFile);
      const std::string what = error.reason == "file not found" ? "missing"
                               : error.reason == kPastEnd       ? "empty"
                                                                : "cannot be read (" + error.reason + ")";
      report_.error(data_file::last_ran, what + ": LUMEN-3 ends with " + door_error(error) +
                                       " at every logon, before the rotation screen; reset the rotation with "
                                       "LUMSETUP (File Creation)");
      return;
    }
    const int k = rotation_position(position, kMostScreens);
    if (k == 0) {
      report_.error(data_file::last_ran, "holds " + (position.empty() ? std::string("an empty line") : quoted(position)) +
                                       ", which is no screen position (a number from 1 to " +
                                       std::to_string(count_ > 0 ? count_ : kMostScreens) +
                                       ", no leading zero): LUMEN-3 shows no rotation screen at any logon; reset the "
                                       "rotation with LUMSETUP (File Creation)");
      return;
    }
    if (count_ > 0 && k <= count_) seen_.next = k;
    if (count_ > 0 && k > count_) {
      report_.error(data_file::last_ran, "holds " + position + ", above screen_count " + settings_.screen_count +
                                       ": LUMEN-3 shows no rotation screen at any logon until LAST.RAN is reset; reset "
                                       "the rotation with LUMSETUP (File Creation)");
      return;
    }
    const std::string shown =
        count_ > 0 ? "every logon shows " + rotation_screen(k) + " again" : "the screen never changes";
    if (check_user_reads(data_file::last_ran, "LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\" at every logon, "
                                        "before the rotation screen")) {
      return;
    }
    const auto path = find_("", data_file::last_ran);
    if (path && write_protected(*path)) {
      report_.warning(data_file::last_ran, "is write-protected, so the rotation is frozen: " + shown +
                                         ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\" instead of "
                                         "waiting for Enter; if that is not meant, make it writable (chmod u+w)");
    } else if (::access(".", W_OK) != 0) {
      report_.warning(data_file::last_ran,
                      "cannot be replaced: the board directory is not writable, so the rotation is "
                      "frozen: " +
                          shown +
                          ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access "
                          "denied\"; if that is not meant, make the directory writable");
    } else if (path && user_) {
      if (const auto denied = replace_denied(*user_, *path)) {
        report_.warning(data_file::last_ran, "cannot be replaced by " + user_->name + ", the door's user (" + denied->why +
                                           "), so the rotation is frozen: " + shown +
                                           ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\" instead of "
                                           "waiting for Enter; give it to that user: " +
                                           denied->fix);
      }
    } else if (path && !user_given_ && ::geteuid() == 0) {
      // Boards are set up as root and doors run as the BBS's own user.
      if (const auto denied = only_root_may_replace(*path)) {
        report_.warning(data_file::last_ran, "only root may replace it (" + denied->why +
                                           "): a door run as the BBS's user, as doors are, cannot move the "
                                           "rotation on: " +
                                           shown + ", then LUMEN-3 ends with \"LUMEN-3: LAST.RAN: access denied\"; "
                                           "give it to the user the BBS runs doors as (" +
                                           denied->fix + ", USER being that user), or check as that user with "
                                           "--user=USER");
      }
    }
  }

  void check_rotation_screens() {
    for (int k = 1; k <= count_; ++k) {
      const std::string name = prefix_ + rotation_screen(k);
      check_art(
          name,
          [k](const std::string& complaint) {
            return ": the caller at rotation position " + std::to_string(k) + " sees \"" + complaint +
                   "\" instead of a screen";
          },
          "add the screen");
    }
  }

  // One kind of finding about the items of a list. A huge list still gives
  // a report a sysop can read, and the check keeps nothing for each item:
  // the first kShownPerKind findings of a kind are reported one by one, the
  // rest counted, and said in one line after the list.
  static constexpr int kShownPerKind = 100;
  using Level = Finding::Level;
  struct Kind {
    Level level;
    std::string_view list;  // the file the "... and N more" line is about
    const char* what;  // what the findings not shown are
    int shown = 0;
    int unshown = 0;
  };

  // Reports the finding unless its kind's share is used up; true when it
  // was reported.
  bool report(Kind& kind, std::string_view file, const std::string& text) {
    if (kind.shown >= kShownPerKind) {
      ++kind.unshown;
      return false;
    }
    ++kind.shown;
    if (kind.level == Level::error) {
      report_.error(file, text);
    } else if (kind.level == Level::warning) {
      report_.warning(file, text);
    } else {
      report_.note(file, text);
    }
    return true;
  }

  void report_rest(const Kind& kind) {
    if (kind.unshown == 0) return;
    const std::string text = "... and " + std::to_string(kind.unshown) + " more " + kind.what +
                             " (the first " + std::to_string(kShownPerKind) + " are shown above)";
    if (kind.level == Level::error) {
      report_.error(kind.list, text, kind.unshown);
    } else if (kind.level == Level::warning) {
      report_.warning(kind.list, text, kind.unshown);
    } else {
      report_.note(kind.list, text);
    }
  }

  // The kinds of finding about a screen a list names that TYPE cannot show.
  struct Unshowable {
    Kind missing;  // missing or unreadable
    Kind special;  // a FIFO or a device
  };

  // DATES.DEF's entries as LUMEN-3 reads them, a date and a file name each,
  // passed to `each(number, date, file, has_file)`: the last entry may lack
  // its file name. The file is open as kFile already, and is closed here.
  template <class Each>
  void read_dates(Each&& each) {
    for (int number = 1;; ++number) {
      std::string date, file;
      try {
        date = read_item(kFile);
      } catch (const FileError&) {
        break;
      }
      bool has_file = true;
      try {
        file = read_item(kFile);
      } catch (const FileError&) {
        has_file = false;
      }
      each(number, date, file, has_file);
      if (!has_file) break;
    }
    close(kFile);
  }

  bool open_dates() {
    try {
      open(data_file::dates, Mode::input, kFile);
      return true;
    } catch (const FileError& error) {
      report_.error(data_file::dates,
                    (error.reason == "file not found" ? "missing" : "cannot be read (" + error.reason + ")") +
                        std::string(" while special_dates is ") + settings_.special_dates + ": LUMEN-3 ends with " +
                        door_error(error) +
                        " at every logon, before the rotation screen; create it with LUMSETUP (File "
                        "Creation) or set special_dates to N");
      return false;
    }
  }

  // The list is read twice, keeping a bit for each coming day: first to
  // learn which days are given more than once, then to report. What is kept
  // between the passes is the day bits and, for the repeats that are shown,
  // the day of the first entry whose number and file name they name.
  void check_dates() {
    if (!open_dates()) return;
    const std::optional<Date> today_date = date_form(today());
    const int base = today_date ? day_number(*today_date) : 0;
    // The day, counted from today, of an entry that LUMEN-3 matches on a
    // day still to come; -1 for any other.
    const auto coming_day = [&](const DateMeaning& meaning) {
      if (!meaning.exact || !meaning.real) return -1;
      const int day = day_number(*meaning.date) - base;
      return day >= 0 ? day : -1;
    };

    DaySet dated;               // the coming days some entry is for
    std::set<int> repeated;     // the days of the repeats to be shown
    int repeats = 0;
    read_dates([&](int, const std::string& date, const std::string&, bool has_file) {
      const int day = has_file ? coming_day(date_meaning(date)) : -1;
      if (day < 0 || dated.insert(day)) return;
      if (repeats++ < kShownPerKind) repeated.insert(day);
    });

    if (!open_dates()) return;
    seen_.dates_read = true;
    check_user_reads(data_file::dates, "LUMEN-3 ends with \"LUMEN-3: DATES.DEF: access denied\" at every logon, before "
                                 "the rotation screen");
    Kind formats{Level::error, data_file::dates, "entries that are not dates written MM-DD-YYYY"};
    Kind unreal{Level::error, data_file::dates, "entries that are no real date"};
    Kind repeats_kind{Level::warning, data_file::dates, "entries that repeat the date of an earlier one"};
    Kind unnamed{Level::error, data_file::dates, "entries with an empty file name"};
    Unshowable screens{{Level::error, data_file::dates, "date screens that are missing or cannot be read"},
                       {Level::error, data_file::dates, "date screens that are FIFOs or devices"}};
    int entries = 0;
    int real = 0;
    int coming = 0;
    std::optional<Date> latest;
    DaySet shown_days;
    std::map<int, std::pair<int, std::string>> first_of_day;  // for the days in `repeated`
    Utf8Items utf8;
    read_dates([&](int number, const std::string& date, const std::string& file, bool has_file) {
      entries = number;
      utf8.see(date, number == 1);
      utf8.see(file, false);
      if (!has_file) {
        report_.error(data_file::dates, "its last entry, " + quoted(date) +
                                      ", has no file name after it: LUMEN-3 never "
                                      "looks at that date; put the screen's name on the line after it");
        return;
      }
      if (!file.empty() && screens_findable_) remember(prefix_ + file);
      Inventory::DateEntry* seen = seen_.keep(seen_.dates, seen_.dates_left_out);
      if (seen) *seen = {number, date, file, {settings_.screen_path + file, prefix_ + file}};
      const std::string entry = "entry " + std::to_string(number) + ", " + quoted(date);
      const std::string never = file.empty() ? "its screen never shows" : file + " never shows";
      const DateMeaning meaning = date_meaning(date);
      const bool past = meaning.real && today_date && *meaning.date < *today_date;
      if (!meaning.exact) {
        std::string advice;
        if (!meaning.date) {
          advice = "; write it with a two-digit month and day and a four-digit year, as in 12-25-2026";
        } else if (meaning.real) {
          advice = "; write it as " + written(*meaning.date);
          const int day = day_number(*meaning.date) - base;
          if (past) {
            advice += ", though that day is past";
          } else if (day >= 0 && dated.contains(day)) {
            advice += ", though another entry is for that day already and only the first for a day shows";
          }
        }
        report(formats, data_file::dates, entry + ", is not a date written MM-DD-YYYY: it never matches, so " + never + advice);
      }
      if (meaning.date && !meaning.real) {
        report(unreal, data_file::dates,
               entry + ", is no real date (" + why_unreal(*meaning.date) + "): that day never comes, so " + never);
      }
      if (!meaning.exact || !meaning.real) return;
      ++real;
      if (seen) {
        seen->year = meaning.date->year;
        seen->month = meaning.date->month;
        seen->day = meaning.date->day;
      }
      if (!latest || *meaning.date > *latest) latest = meaning.date;
      const int day = coming_day(meaning);
      if (day < 0) return;  // over: nothing of it shows again
      ++coming;
      if (shown_days.insert(day)) {
        if (repeated.contains(day)) first_of_day[day] = {number, file};
      } else {
        const auto first = first_of_day.find(day);
        const std::string shows =
            first == first_of_day.end()
                ? ""
                : " of entry " + std::to_string(first->second.first) + ": only the first entry for a day shows (" +
                      (first->second.second.empty() ? "a screen without a name" : first->second.second) + ")";
        report(repeats_kind, data_file::dates,
               entry + ", repeats the date" + (shows.empty() ? " of an earlier entry: only the first shows" : shows) +
                   ", so " + never);
        return;
      }
      if (file.empty()) {
        report(unnamed, data_file::dates,
               entry +
                   ", has an empty file name: on that day callers see a complaint instead "
                   "of a screen; put the screen's name on the line after the date");
        return;
      }
      if (!screens_findable_) return;  // the screen path is reported already
      check_art(prefix_ + file,
                [&date, number](const std::string& complaint) {
                  return ": DATES.DEF shows it on " + date + " (entry " + std::to_string(number) +
                         "), and callers see \"" + complaint + "\" that day instead";
                },
                "add the screen or correct the entry", &screens);
    });
    for (const Kind* kind : {&formats, &unreal, &repeats_kind, &unnamed, &screens.missing, &screens.special}) {
      report_rest(*kind);
    }
    report_utf8(data_file::dates, utf8, "item", "LUMEN-3 reads them, and LUMSETUP shows them, as");
    if (entries == 0) {
      report_.warning(data_file::dates, "holds no entries while special_dates is " + settings_.special_dates +
                                      ": no date screen ever shows; add dates with LUMSETUP (File Creation) or set "
                                      "special_dates to N");
    } else if (real > 0 && coming == 0) {
      report_.warning(data_file::dates, "every date in it is past (the latest is " + written(*latest) +
                                      "): no date screen will show again; add coming dates with LUMSETUP (File "
                                      "Creation) or set special_dates to N");
    }
  }

  // A list read as its program reads it, item by item up to its end marker,
  // each item passed to `each` and kept no longer.
  // What of a list was saved as UTF-8: a byte-order mark before its first
  // item, and items holding UTF-8 characters; the first of each is kept, to
  // be quoted as CP437 shows it.
  struct Utf8Items {
    std::optional<std::string> marked;  // the first item, when the mark begins it
    int items = 0;                      // items in UTF-8, the mark left aside
    std::string first;
    void see(const std::string& item, bool first_item) {
      std::string_view text = item;
      if (first_item && starts_with_byte_order_mark(text)) {
        marked = item;
        text.remove_prefix(3);
      }
      if (holds_utf8(text) && items++ == 0) first = item;
    }
  };

  // One warning for a list saved as UTF-8: `shows` says who shows its items
  // to whom ("/R shows callers"), `item` what an item is.
  void report_utf8(std::string_view file, const Utf8Items& found, const char* item, const char* shows) {
    if (!found.marked && found.items == 0) return;
    std::string what, quotes;
    if (found.marked) {
      what = "a byte-order mark before its first item";
      quotes = quoted(*found.marked);
    }
    if (found.items > 0) {
      what += (what.empty() ? "" : ", and ") + std::to_string(found.items) + " " + item +
              (found.items == 1 ? "" : "s") + " in UTF-8";
      if (!found.marked || found.first != *found.marked) quotes += (quotes.empty() ? "" : " and ") + quoted(found.first);
    }
    report_.warning(file, "is saved as UTF-8 (" + what + "), where it is read as CP437: " + shows + " " + quotes +
                              "; save it as CP437 (or plain ASCII), without a byte-order mark");
  }

  struct List {
    bool opened = false;  // false when the file could not be opened (reported)
    bool ended = false;   // false when the file ends before an end marker
    Utf8Items utf8;
  };
  template <class Each>
  List read_list(std::string_view file, bool (*is_end)(std::string_view), const char* program, Each&& each) {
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
    check_user_reads(file, std::string(program) + " ends with \"LUMEN-3: " + std::string(file) + ": access denied\"");
    try {
      for (bool first = true;; first = false) {
        const std::string item = read_item(kFile);
        if ((list.ended = is_end(item))) break;
        list.utf8.see(item, first);
        each(item);
      }
    } catch (const FileError&) {
    }
    close(kFile);
    return list;
  }

  void check_pictures() {
    PictureKinds kinds{{Level::error, data_file::pictures, "listed names that Easel refuses"},
                       {Level::error, data_file::pictures, "listed device names"},
                       {{Level::error, data_file::pictures, "listed pictures that are missing or cannot be read"},
                        {Level::error, data_file::pictures, "listed pictures that are FIFOs or devices"}}};
    // The names a finding was reported for, so that none is reported twice;
    // a picture that is there is drawn once, found by its file.
    std::set<std::string> said;
    bool title_case = false;
    std::set<std::string> kept;  // the names the page lists, each once
    const auto keep_name = [&](const std::string& name) {
      if (kept.contains(name)) return;
      if (std::string* slot = seen_.keep(seen_.pictures, seen_.pictures_left_out)) {
        *slot = name;
        kept.insert(name);
      }
    };
    const List list = read_list(data_file::pictures, picture_list_end, "Easel (LUMEN-3 /A)", [&](const std::string& item) {
      if (std::string* slot = seen_.keep(seen_.picture_items, seen_.picture_items_left_out)) *slot = item;
      title_case = title_case || item == "End";
      if (item.find_first_not_of(' ') == std::string::npos) return;  // an empty line of the list
      // An item may be one name with blanks in it, or several names.
      if (plain_file_name(item) && found_by_type(item, find_)) {
        keep_name(item);
        check_picture(item, kinds, said);
        return;
      }
      std::size_t at = 0;
      while ((at = item.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = item.find(' ', at);
        keep_name(item.substr(at, end - at));
        check_picture(item.substr(at, end - at), kinds, said);
        at = end;
      }
    });
    seen_.pictures_read = list.opened;
    seen_.pictures_ended = list.ended;
    if (!list.opened) return;
    report_utf8(data_file::pictures, list.utf8, "name", "Easel lists them to callers as");
    for (const Kind* kind : {&kinds.refused, &kinds.devices, &kinds.pictures.missing, &kinds.pictures.special}) {
      report_rest(*kind);
    }
    if (!list.ended) {
      report_.error(
          data_file::pictures,
          std::string("has no end marker") + (title_case ? " (End is none here: only END or end)" : "") +
              ": Easel lists every item, then LUMEN-3 ends with \"LUMEN-3: FILE.DEF: " + std::string(kPastEnd) +
              "\" and callers never reach its command bar; add a "
              "line END at its end");
    }
  }

  struct PictureKinds {
    Kind refused;
    Kind devices;
    Unshowable pictures;
  };

  void check_picture(const std::string& name, PictureKinds& kinds, std::set<std::string>& said) {
    if (said.contains(name)) return;
    bool reported = false;
    switch (refused_name(name)) {
      case NameRefusal::path:
        reported = report(kinds.refused, data_file::pictures,
                          "lists " + quoted(name) +
                              ", a name Easel refuses (it holds a drive, a directory, a redirection or a "
                              "pipe): a caller who types it gets the command bar back and no picture; keep "
                              "the picture in the board directory and list its plain name");
        break;
      case NameRefusal::device:
        reported = report(kinds.devices, data_file::pictures,
                          "lists " + quoted(name) +
                              ", a device name (CON, AUX, PRN, NUL, COM1 to 9, LPT1 to 9, with any "
                              "extension) that Easel refuses: a caller who types it gets no picture; "
                              "rename the picture");
        break;
      case NameRefusal::none:
        reported = check_art(
            name,
            [](const std::string& complaint) {
              return ": FILE.DEF lists it, and a caller who types it sees \"" + complaint + "\"";
            },
            "add the picture to the board directory or take it off the list", &kinds.pictures);
        break;
    }
    if (reported) said.insert(name);
  }

  void check_supporters() {
    const List list =
        read_list(data_file::supporters, supporters_list_end, "the supporters list (LUMEN-3 /R)", [&](const std::string& item) {
          if (std::string* slot = seen_.keep(seen_.supporters, seen_.supporters_left_out)) *slot = item;
        });
    seen_.supporters_read = list.opened;
    seen_.supporters_ended = list.ended;
    report_utf8(data_file::supporters, list.utf8, "name", "/R shows callers");
    if (list.opened && !list.ended) {
      report_.error(data_file::supporters,
                    "has no end marker: LUMEN-3 /R lists every name, then ends with \"LUMEN-3: "
                    "WHO.REG: " +
                        std::string(kPastEnd) +
                        "\" before its thanks bar and closing "
                        "lines; add a line END at its end");
    }
  }

  // A screen or picture TYPE shows as `name`: its art checked, or why a
  // caller sees TYPE's complaint instead (`seen` words what that costs them,
  // `fix` what to do), a finding of the kinds in `kinds` when a list names
  // it. True when a finding about the name itself was reported.
  bool check_art(const std::string& name, const std::function<std::string(const std::string&)>& seen,
                 const std::string& fix, Unshowable* kinds = nullptr) {
    const TypeSource source = open_for_type(name, find_);
    const auto say = [&](Kind* kind, const std::string& text) {
      if (kinds) return report(*kind, name, text);
      report_.error(name, text);
      return true;
    };
    if (source.special) {
      return say(kinds ? &kinds->special : nullptr,
                 "is a FIFO or a device, not a regular file" + seen(source.complaint) + "; " + fix);
    }
    if (source.fd < 0) {
      return say(kinds ? &kinds->missing : nullptr, (source.complaint == "Access denied" ? "cannot be read" : "missing") +
                                                        seen(source.complaint) + "; " + fix);
    }
    struct stat st {};
    if (::fstat(source.fd, &st) == 0) named_.insert({st.st_dev, st.st_ino});
    if (const auto denied = user_read_denied(name)) {
      ::close(source.fd);
      return say(kinds ? &kinds->missing : nullptr,
                 "cannot be read by " + user_->name + ", the door's user (" + denied->why + ")" + seen("Access denied") +
                     "; " + denied->fix);
    }
    examine(name, source.fd);
    return false;
  }

  // Notes the file TYPE finds as `name` as one the board names. A list
  // naming one screen again and again looks it up once.
  void remember(const std::string& name) {
    if (name == last_remembered_) return;
    last_remembered_ = name;
    std::string_view trimmed = name;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    const auto path = resolve_dos_path(trimmed, find_);
    struct stat st {};
    if (path && ::stat(path->c_str(), &st) == 0) named_.insert({st.st_dev, st.st_ino});
  }

  // Easel shows a caller any file of the board directory whose name they
  // type at View, listed or not: what else lies there is said, the files
  // callers are least likely meant to read as warnings. Names Easel refuses
  // (dot names among them) and what is no regular file, which TYPE does not
  // show, need nothing.
  void check_what_easel_shows() {
    for (const std::string_view file :
         {data_file::settings, data_file::last_ran, data_file::dates, data_file::pictures, data_file::supporters}) {
      remember(std::string(file));
    }
    const std::vector<std::string>* names = index_.names("");
    if (!names) return;
    const std::string board = board_directory();
    Kind programs{Level::warning, board, "executable files that callers can read in Easel"};
    Kind undos{Level::warning, board, "files without a DOS name that callers can read in Easel"};
    Kind others{Level::note, board, "other files that callers can read in Easel"};
    const std::string can_read =
        "any caller can read it in Easel (LUMEN-3 /A) by typing its name at View, though it is no screen, picture or "
        "data file of the board";
    for (const std::string& name : *names) {
      if (name.starts_with('.') || name.starts_with(' ') || name.ends_with(' ') || !plain_file_name(name)) continue;
      struct stat st {};
      if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || named_.contains({st.st_dev, st.st_ino})) continue;
      if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        report(programs, name,
               "is executable, and " + can_read +
                   ": a script shows callers its command lines; keep it outside the board directory");
      } else if (!dos_name(name)) {
        report(undos, name,
               "is no DOS name (8.3, of the characters DOS allows), so likely no file for callers, yet " + can_read +
                   "; if callers are not meant to read it, move it out of the board directory");
      } else {
        report(others, name, can_read);
      }
    }
    for (const Kind* kind : {&programs, &undos, &others}) report_rest(*kind);
  }

  // Why the door's user, when the check was given one, may not read the
  // file TYPE or the file layer finds as `name`.
  std::optional<Denial> user_read_denied(std::string_view name) {
    if (!user_) return std::nullopt;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const auto path = resolve_dos_path(name, find_);
    if (!path) return std::nullopt;
    return read_denied(*user_, *path);
  }

  // A data file LUMEN-3 opens that the door's user may not read: an error
  // saying what `consequence` the door then has. True when reported.
  bool check_user_reads(std::string_view file, const std::string& consequence) {
    const auto denied = user_read_denied(file);
    if (!denied) return false;
    report_.error(file, "cannot be read by " + user_->name + ", the door's user (" + denied->why + "): " +
                            consequence + "; " + denied->fix);
    return true;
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
    if (facts.utf8) {
      report_.note(name, "is saved as UTF-8, where screens are CP437: LUMEN-3 sends it as it is to a caller whose "
                         "terminal takes UTF-8 and maps it to CP437 for the others (a character CP437 lacks shows "
                         "as ?); with --fit=off, or to a host that takes the door's bytes as CP437 and converts "
                         "them itself, callers see each of its box, block and shade characters as two or three "
                         "others" +
                             (facts.utf8_sample.empty() ? std::string() : " (" + quoted(facts.utf8_sample) + " for the first)") +
                             ". Save it as CP437 to show it alike everywhere; its rows and columns are checked as "
                             "drawn");
    }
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
      // What callers see where the screen ends: the record's bytes as text,
      // from its comment block if it has one.
      const Sauce& sauce = *facts.sauce;
      const std::string begins =
          sauce.comments.empty() ? "SAUCE00" + sauce.title : "COMNT" + sauce.comments.front();
      report_.error(name, "its SAUCE record has no end-of-file byte 0x1A before it, so TYPE sends the record's " +
                              std::to_string(sauce.size) + " bytes to callers after the screen: they see " +
                              quoted(begins) +
                              " and the rest of the record as text where the screen ends, wrapped onto the rows "
                              "below (the screen's own rows and columns are checked without it); put a 0x1A byte "
                              "in front of the record");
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
      report_.note(name,
                   "is drawn for iCE colours (its SAUCE record says so), where blinking stands for a bright "
                   "background: LUMEN-3 shows those bright backgrounds to callers whose terminals take UTF-8 and "
                   "asks CTerm-class BBS clients for them (CSI ?33h); other CP437 terminals, and every caller "
                   "with --fit=off, see those characters blinking on a dark background");
    } else if (facts.blink) {
      report_.note(name, std::string("has blinking characters and ") +
                             (facts.sauce ? "its SAUCE record does not ask for iCE colours" : "no SAUCE record") +
                             ": callers' terminals show them blinking, as meant unless the artist drew them for iCE "
                             "colours, where blinking stands for a bright background; callers never see those "
                             "bright backgrounds");
    }
    if (facts.first_wrapped_row > 0) {
      report_.note(name, "row " + std::to_string(facts.first_wrapped_row) +
                             " fills all 80 columns and runs on into the next without CR LF (and so may rows after "
                             "it): the art relies on the terminal wrapping at column 80; LUMEN-3 keeps such rows "
                             "whole on wider terminals, other programs break them there");
    }
    if (facts.sauce && facts.sauce->width() > 0 && static_cast<int>(facts.sauce->width()) < facts.widest) {
      report_.warning(name, "its SAUCE record gives " + std::to_string(facts.sauce->width()) +
                                " columns, but its widest row takes " + std::to_string(facts.widest) +
                                ": viewers that follow the record (art sites, libansilove, LUMCHECK's page) break its "
                                "rows at column " +
                                std::to_string(facts.sauce->width()) + "; set the record's width to " +
                                std::to_string(facts.widest) + " in a SAUCE editor");
    }
    if (facts.extended_colour_at) {
      report_.warning(name, "selects colours of the 256-colour or 24-bit set (SGR 38;5, 48;5, 38;2 or 48;2, first at "
                            "offset " +
                                std::to_string(*facts.extended_colour_at) +
                                "): terminals of the DOS era and most BBS clients know 16 colours and read those "
                                "numbers as other attributes (5 as blinking, 2 as faint, 0 as a reset); draw it in "
                                "the 16 colours");
    }
    if (facts.private_mode_at) {
      report_.note(name, "sets a private mode (" + facts.private_mode + " at offset " +
                             std::to_string(*facts.private_mode_at) +
                             "), which terminals of the DOS era do not know: there it does nothing, or shows as "
                             "text, and only newer terminals obey it");
    }
    if (facts.sauce) {
      const Sauce& sauce = *facts.sauce;
      for (const auto& [field, text] : {std::pair<const char*, const std::string*>{"title", &sauce.title},
                                        {"author", &sauce.author},
                                        {"group", &sauce.group}}) {
        if (!holds_utf8(*text)) continue;
        report_.warning(name, std::string("its SAUCE record's ") + field +
                                  " is written in UTF-8, where SAUCE texts are CP437: viewers show it as " +
                                  quoted(*text) + "; write it again in CP437 with a SAUCE editor");
        break;
      }
    }
  }

  Report& report_;
  Inventory& seen_;
  const DoorUser* user_;  // the door's user, when the check was given one and they may enter the board
  const bool user_given_ = user_ != nullptr;
  EntryIndex index_;
  const EntryLookup find_ = [this](const std::string& dir, std::string_view name) { return index_.find(dir, name); };
  Settings settings_;
  int values_read_ = 0;
  int count_ = 0;                 // the rotation length, 0 when screen_count is none
  std::string prefix_;            // what goes in front of every screen name
  bool screens_findable_ = true;  // false when screen_path leads nowhere (reported once)
  std::set<std::pair<dev_t, ino_t>> examined_;
  std::set<std::pair<dev_t, ino_t>> named_;  // the files the board names: data files, screens, pictures
  std::string last_remembered_;
};

}  // namespace

void check_board(Report& report, Inventory* inventory, const DoorUser* user) {
  Inventory unused;
  BoardCheck(report, inventory != nullptr ? *inventory : unused, user).run();
}

}  // namespace lumen::check
