// What a board check read, in the order the programs use it: the page of
// the board (checker/page) is drawn from it. Names are CP437, as the files
// hold them.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/settings.h"
#include "checker/calendar.h"
#include "checker/checks/screen_check.h"

namespace lumen::check {

struct Inventory {
  // What the page shows of a list stops here: a list of millions of items
  // is checked whole, but drawn only this far.
  static constexpr std::size_t kKept = 1000;

  // Room for one more item of `list`, or nullptr once kKept are kept (the
  // item is then counted in `left_out`).
  template <class T>
  T* keep(std::vector<T>& list, std::size_t& left_out) {
    if (list.size() >= kKept) {
      ++left_out;
      return nullptr;
    }
    return &list.emplace_back();
  }

  // The items of a list as the door shows them one a row: the first kKept
  // (a list of millions is checked whole but listed only this far) and the
  // last kLastKept, the most a screen can still show at its end.
  struct ListItems {
    static constexpr std::size_t kLastKept = 25;
    std::vector<std::string> first;
    std::deque<std::string> last;
    std::size_t count = 0;
    std::size_t left_out() const { return count - first.size(); }
    void add(const std::string& item) {
      ++count;
      if (first.size() < kKept) first.push_back(item);
      last.push_back(item);
      if (last.size() > kLastKept) last.pop_front();
    }
  };

  Settings settings;
  BoardRoots roots;     // where the screens and pictures the page draws may lie
  int values_read = 0;  // of the settings file's five values
  int count = 0;        // rotation screens, 0 when screen_count is none
  int next = 0;         // the position LAST.RAN names, 0 when it names none a logon shows
  std::string today;    // MM-DD-YYYY, as LUMEN-3 compares it

  struct Screen {
    std::string shown;    // the name LUMEN-3 asks TYPE for
    std::string checked;  // the name the check read it by (findings name it so)
  };
  std::vector<Screen> rotation;  // positions 1 to count

  struct DateEntry {
    int entry = 0;  // from 1, in file order
    std::string date, file;
    Screen screen;
    // The day, of a date written MM-DD-YYYY that is a real date.
    std::optional<Date> day;
  };
  bool dates_read = false;  // special_dates is on and DATES.DEF was opened
  std::vector<DateEntry> dates;
  std::size_t dates_left_out = 0;

  bool pictures_read = false;  // FILE.DEF was opened
  bool pictures_ended = false;
  ListItems picture_items;  // the lines Easel lists
  std::vector<std::string> pictures;       // the names a caller may type, each once
  std::size_t pictures_left_out = 0;

  // What TYPE shows callers instead of a screen or picture the door's user
  // may not find or read ("Access denied"), by the name it was checked by.
  std::map<std::string, std::string> refused;

  bool supporters_read = false;
  bool supporters_ended = false;
  ListItems supporters;
};

}  // namespace lumen::check
