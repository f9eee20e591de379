// DATES.DEF as LUMEN-3 scans it at logon: each entry's date against the
// calendar and today's date, the repeats of a day, and each screen named.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/data_files.h"
#include "checker/calendar.h"
#include "checker/checks/check_state.h"
#include "platform/clock.h"

namespace lumen::check {
namespace {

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
  if (date.month < 1 || date.month > 12) return "there is no month " + std::to_string(date.month);
  if (date.day < 1) return "there is no day 0";
  return std::string(month_name(date.month)) + " " + std::to_string(date.year) + " has " +
         std::to_string(days_in_month(date.year, date.month)) + " days";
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

bool open_dates(BoardCheck& check) {
  if (list_out_of_board(check, data_file::dates)) return false;
  try {
    open(data_file::dates, Mode::input, kFile);
    return true;
  } catch (const FileError& error) {
    check.report.error(data_file::dates,
                       (error.reason == "file not found" ? "missing" : "cannot be read (" + error.reason + ")") +
                           std::string(" while special_dates is ") + check.settings.special_dates +
                           ": LUMEN-3 ends with " + door_error(error) +
                           " at every logon, before the rotation screen; create it with LUMSETUP (File "
                           "Creation) or set special_dates to N");
    return false;
  }
}

}  // namespace

// The list is read twice, keeping a bit for each coming day: first to
// learn which days are given more than once, then to report. What is kept
// between the passes is the day bits and, for the repeats that are shown,
// the day of the first entry whose number and file name they name.
void check_dates(BoardCheck& check) {
  if (!open_dates(check)) return;
  const std::optional<Date> today_date = date_form(today());
  const int base = today_date ? day_number(*today_date) : 0;
  // The day, counted from today, of an entry that LUMEN-3 matches on a
  // day still to come; -1 for any other.
  const auto coming_day = [&](const DateMeaning& meaning) {
    if (!meaning.exact || !meaning.real) return -1;
    const int day = day_number(*meaning.date) - base;
    return day >= 0 ? day : -1;
  };

  DaySet dated;            // the coming days some entry is for
  std::set<int> repeated;  // the days of the repeats to be shown
  int repeats = 0;
  read_dates([&](int, const std::string& date, const std::string&, bool has_file) {
    const int day = has_file ? coming_day(date_meaning(date)) : -1;
    if (day < 0 || dated.insert(day)) return;
    if (repeats++ < kShownPerKind) repeated.insert(day);
  });

  if (!open_dates(check)) return;
  check.seen.dates_read = true;
  check_user_reads(check, data_file::dates, "LUMEN-3", " at every logon, before the rotation screen");
  Kind formats{Level::error, data_file::dates, "entries that are not dates written MM-DD-YYYY"};
  Kind unreal{Level::error, data_file::dates, "entries that are no real date"};
  Kind repeats_kind{Level::warning, data_file::dates, "entries that repeat the date of an earlier one"};
  Kind unnamed{Level::error, data_file::dates, "entries with an empty file name"};
  Unshowable screens{{Level::error, data_file::dates, "date screens that are missing or cannot be read"},
                     {Level::error, data_file::dates, "date screens that are FIFOs or devices"},
                     {Level::warning, data_file::dates, "date screens out of the board"}};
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
      check.report.error(data_file::dates, "its last entry, " + quoted(date) +
                                               ", has no file name after it: LUMEN-3 never "
                                               "looks at that date; put the screen's name on the line after it");
      return;
    }
    if (!file.empty() && check.screens_findable) remember(check, check.prefix + file);
    Inventory::DateEntry* seen = check.seen.keep(check.seen.dates, check.seen.dates_left_out);
    if (seen) *seen = {number, date, file, {check.settings.screen_path + file, check.prefix + file}, {}};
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
      check.say(formats, data_file::dates,
                entry + ", is not a date written MM-DD-YYYY: it never matches, so " + never + advice);
    }
    if (meaning.date && !meaning.real) {
      check.say(unreal, data_file::dates,
                entry + ", is no real date (" + why_unreal(*meaning.date) + "): that day never comes, so " + never);
    }
    if (!meaning.exact || !meaning.real) return;
    ++real;
    if (seen) seen->day = *meaning.date;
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
      check.say(repeats_kind, data_file::dates,
                entry + ", repeats the date" + (shows.empty() ? " of an earlier entry: only the first shows" : shows) +
                    ", so " + never);
      return;
    }
    if (file.empty()) {
      check.say(unnamed, data_file::dates,
                entry +
                    ", has an empty file name: on that day callers see a complaint instead "
                    "of a screen; put the screen's name on the line after the date");
      return;
    }
    if (!check.screens_findable) return;  // the screen path is reported already
    check_art(
        check, check.prefix + file,
        [&date, number](const std::string& complaint) {
          return ": DATES.DEF shows it on " + date + " (entry " + std::to_string(number) + "), and callers see \"" +
                 complaint + "\" that day instead";
        },
        "add the screen or correct the entry", &screens);
  });
  for (const Kind* kind :
       {&formats, &unreal, &repeats_kind, &unnamed, &screens.missing, &screens.special, &screens.outside}) {
    check.say_rest(*kind);
  }
  report_utf8(check, data_file::dates, utf8, "item", "LUMEN-3 reads them, and LUMSETUP shows them, as");
  if (entries == 0) {
    check.report.warning(data_file::dates, "holds no entries while special_dates is " + check.settings.special_dates +
                                               ": no date screen ever shows; add dates with LUMSETUP (File "
                                               "Creation) or set special_dates to N");
  } else if (real > 0 && coming == 0) {
    check.report.warning(data_file::dates, "every date in it is past (the latest is " + written(*latest) +
                                               "): no date screen will show again; add coming dates with LUMSETUP "
                                               "(File Creation) or set special_dates to N");
  }
}

}  // namespace lumen::check
