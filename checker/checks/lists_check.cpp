// The lists LUMEN-3 shows callers item by item: FILE.DEF, Easel's picture
// list, with every picture it names, and WHO.REG, the supporters list.
#include <algorithm>
#include <deque>
#include <set>
#include <string>

#include "board/board_rules.h"
#include "board/command_interpreter.h"
#include "board/data_files.h"
#include "checker/checks/check_state.h"
#include "displayer/list_screens.h"

namespace lumen::check {
namespace {

struct List {
  bool opened = false;  // false when the file could not be opened (reported)
  bool ended = false;   // false when the file ends before an end marker
  Utf8Items utf8;
};

// A list read as its program reads it, item by item up to its end marker,
// each item passed to `each` and kept no longer.
template <class Each>
List read_list(BoardCheck& check, std::string_view file, bool (*is_end)(std::string_view), const char* program,
               Each&& each) {
  List list;
  if (list_out_of_board(check, file)) return list;
  try {
    open(file, Mode::input, kFile);
  } catch (const FileError& error) {
    if (error.reason == "file not found") {
      check.report.warning(file, std::string("missing: if the board offers ") + program + ", LUMEN-3 ends with " +
                                     door_error(error) + " there; create it, ended by a line END");
    } else {
      check.report.error(file, "cannot be read (" + error.reason + "): " + program + " ends with " + door_error(error) +
                                   "; make it readable");
    }
    return list;
  }
  list.opened = true;
  check_user_reads(check, file, program, "");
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

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// The rows an item takes as the door prints it on an 80-column screen: its
// characters (control bytes and escape sequences take no cell), wrapped.
int rows_taken(std::string_view item) {
  int cells = 0;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const auto b = static_cast<unsigned char>(item[i]);
    if (b == 0x1b) {
      if (i + 1 < item.size() && item[i + 1] == '[') {
        i += 2;
        while (i < item.size() && (static_cast<unsigned char>(item[i]) < 0x40 || static_cast<unsigned char>(item[i]) > 0x7e)) ++i;
      } else {
        ++i;
      }
    } else if (b >= 0x20 && b != 0x7f) {
      ++cells;
    }
  }
  return std::max(1, (cells + kScreenColumns - 1) / kScreenColumns);
}

// Where the items of a list stand as the door prints them one after
// another, from a given row: enough of them kept to tell what a screen of
// 25 rows still shows once the list ends.
class ItemRows {
 public:
  explicit ItemRows(int first_row) : next_row_(first_row) {}

  void add(std::string_view item) {
    last_.push_back({++count_, next_row_, rows_taken(item)});
    next_row_ += last_.back().rows;
    if (last_.size() > kScreenRows) last_.pop_front();
  }

  int count() const { return count_; }
  // The row below the last item, where the cursor rests (rows counted from
  // the top of the screen as the list began, past its bottom too).
  int end_row() const { return next_row_; }
  // The item standing on `row`, or 0.
  int item_at(int row) const {
    for (const Item& item : last_) {
      if (row >= item.row && row < item.row + item.rows) return item.number;
    }
    return 0;
  }
  // How many items stand wholly above `row`.
  int items_above(int row) const {
    int above = count_ - static_cast<int>(last_.size());
    for (const Item& item : last_) above += item.row + item.rows <= row ? 1 : 0;
    return above;
  }

 private:
  struct Item {
    int number, row, rows;
  };
  std::deque<Item> last_;
  int count_ = 0;
  int next_row_;
};

// "line 7", "lines 3 to 9": of items `first` to `last`.
std::string span(const char* one, const char* many, int first, int last) {
  return first == last ? std::string(one) + " " + std::to_string(first)
                       : std::string(many) + " " + std::to_string(first) + " to " + std::to_string(last);
}

// Easel's list longer than the rows above its command bar: what callers
// see of it.
void check_easel_rows(BoardCheck& check, const ItemRows& rows) {
  const int room = list_screens::kEaselBarRow - list_screens::kEaselFirstItemRow;
  if (rows.end_row() - list_screens::kEaselFirstItemRow <= room) return;
  const int scroll = std::max(0, rows.end_row() - kScreenRows);
  const int covered = rows.item_at(list_screens::kEaselBarRow + scroll);
  std::string seen = "the bar is drawn over line " + std::to_string(covered);
  if (covered < rows.count()) {
    seen += " and " + span("line", "lines", covered + 1, rows.count()) +
            (covered + 1 == rows.count() ? " stands" : " stand") + " below it";
  }
  const int scrolled = rows.items_above(scroll + 1);
  if (scroll > 0) {
    seen += std::string(", and ") + (scroll >= 2 ? "the title bars" : "the title bar") +
            (scrolled > 0 ? " and " + span("line", "lines", 1, scrolled) : "") +
            (scroll < 2 && scrolled == 0 ? " scrolls away" : " scroll away");
  }
  check.report.warning(data_file::pictures,
                       "lists " + std::to_string(rows.count()) +
                           " lines, and Easel's screen (80x25) has room for " + std::to_string(room) +
                           " above its command bar on row " + std::to_string(list_screens::kEaselBarRow) + ": " + seen +
                           "; keep the list within " + std::to_string(room) + " lines");
}

// The supporters list longer than its screen: what scrolls away before
// the caller can read it.
void check_supporters_rows(BoardCheck& check, const ItemRows& rows) {
  const int prompt = rows_taken(std::string(list_screens::kSupportersPrompt) + check.settings.board_name);
  const int bottom = rows.end_row() + list_screens::kSupportersRowsAfterNames - 1 + prompt - 1;
  if (bottom <= kScreenRows) return;
  const int room = kScreenRows - (list_screens::kSupportersFirstNameRow - 1) -
                   (list_screens::kSupportersRowsAfterNames - 1) - prompt;
  const int scroll = bottom - kScreenRows;
  const int scrolled = rows.items_above(scroll + 1);
  const std::string names = scrolled == 0   ? ""
                            : scrolled == 1 ? " and the first name"
                                            : " and the first " + std::to_string(scrolled) + " names";
  check.report.warning(data_file::supporters,
                       "lists " + std::to_string(rows.count()) + " names, and the /R screen (80x25) has room for " +
                           std::to_string(room) + ": its title bar" + names +
                           (scrolled == 0 ? " scrolls" : " scroll") +
                           " away before the caller can read them; keep the list within " + std::to_string(room) +
                           " names");
}

struct PictureKinds {
  Kind refused;
  Kind devices;
  Unshowable pictures;
};

void check_picture(BoardCheck& check, const std::string& name, PictureKinds& kinds, std::set<std::string>& said) {
  if (said.contains(name)) return;
  bool reported = false;
  switch (refused_name(name)) {
    case NameRefusal::path:
      reported = check.say(kinds.refused, data_file::pictures,
                           "lists " + quoted(name) +
                               ", a name Easel refuses (it holds a drive, a directory, a redirection or a "
                               "pipe): a caller who types it gets the command bar back and no picture; keep "
                               "the picture in the board directory and list its plain name");
      break;
    case NameRefusal::device:
      reported = check.say(kinds.devices, data_file::pictures,
                           "lists " + quoted(name) +
                               ", a device name (CON, AUX, PRN, NUL, COM1 to 9, LPT1 to 9, with any "
                               "extension) that Easel refuses: a caller who types it gets no picture; "
                               "rename the picture");
      break;
    case NameRefusal::none:
      reported = check_art(
          check, name,
          [](const std::string& complaint) {
            return ": FILE.DEF lists it, and a caller who types it sees \"" + complaint + "\"";
          },
          "add the picture to the board directory or take it off the list", &kinds.pictures);
      break;
  }
  if (reported) said.insert(name);
}

}  // namespace

void report_utf8(BoardCheck& check, std::string_view file, const Utf8Items& found, const char* item,
                 const char* shows) {
  if (!found.marked && found.items == 0) return;
  std::string what, quotes;
  if (found.marked) {
    what = "a byte-order mark before its first item";
    quotes = quoted(*found.marked);
  }
  if (found.items > 0) {
    what += (what.empty() ? "" : ", and ") + std::to_string(found.items) + " " + item + (found.items == 1 ? "" : "s") +
            " in UTF-8";
    if (!found.marked || found.first != *found.marked) quotes += (quotes.empty() ? "" : " and ") + quoted(found.first);
  }
  check.report.warning(file, "is saved as UTF-8 (" + what + "), where it is read as CP437: " + shows + " " + quotes +
                                 "; save it as CP437 (or plain ASCII), without a byte-order mark");
}

void check_pictures(BoardCheck& check) {
  Inventory& seen = check.seen;
  PictureKinds kinds{{Level::error, data_file::pictures, "listed names that Easel refuses"},
                     {Level::error, data_file::pictures, "listed device names"},
                     {{Level::error, data_file::pictures, "listed pictures that are missing or cannot be read"},
                      {Level::error, data_file::pictures, "listed pictures that are FIFOs or devices"},
                      {Level::warning, data_file::pictures, "listed pictures out of the board"}}};
  // The names a finding was reported for, so that none is reported twice;
  // a picture that is there is drawn once, found by its file.
  std::set<std::string> said;
  bool title_case = false;
  std::set<std::string> kept;  // the names the page lists, each once
  ItemRows rows(list_screens::kEaselFirstItemRow);
  const auto keep_name = [&](const std::string& name) {
    if (kept.contains(name)) return;
    if (std::string* slot = seen.keep(seen.pictures, seen.pictures_left_out)) {
      *slot = name;
      kept.insert(name);
    }
  };
  const List list =
      read_list(check, data_file::pictures, picture_list_end, "Easel (LUMEN-3 /A)", [&](const std::string& item) {
        seen.picture_items.add(item);
        rows.add(item);
        title_case = title_case || item == "End";
        if (item.find_first_not_of(' ') == std::string::npos) return;  // an empty line of the list
        // An item may be one name with blanks in it, or several names.
        if (plain_file_name(item) && found_by_type(item, check.find)) {
          keep_name(item);
          check_picture(check, item, kinds, said);
          return;
        }
        std::size_t at = 0;
        while ((at = item.find_first_not_of(' ', at)) != std::string::npos) {
          const std::size_t end = item.find(' ', at);
          keep_name(item.substr(at, end - at));
          check_picture(check, item.substr(at, end - at), kinds, said);
          at = end;
        }
      });
  seen.pictures_read = list.opened;
  seen.pictures_ended = list.ended;
  if (!list.opened) return;
  report_utf8(check, data_file::pictures, list.utf8, "name", "Easel lists them to callers as");
  for (const Kind* kind : {&kinds.refused, &kinds.devices, &kinds.pictures.missing, &kinds.pictures.special,
                           &kinds.pictures.outside}) {
    check.say_rest(*kind);
  }
  if (list.ended) check_easel_rows(check, rows);
  if (!list.ended) {
    check.report.error(data_file::pictures,
                       std::string("has no end marker") + (title_case ? " (End is none here: only END or end)" : "") +
                           ": Easel lists every item, then LUMEN-3 ends with \"LUMEN-3: FILE.DEF: " +
                           std::string(kPastEnd) +
                           "\" and callers never reach its command bar; add a "
                           "line END at its end");
  }
}

void check_supporters(BoardCheck& check) {
  Inventory& seen = check.seen;
  ItemRows rows(list_screens::kSupportersFirstNameRow);
  const List list = read_list(check, data_file::supporters, supporters_list_end, "the supporters list (LUMEN-3 /R)",
                              [&](const std::string& item) {
                                seen.supporters.add(item);
                                rows.add(item);
                              });
  seen.supporters_read = list.opened;
  seen.supporters_ended = list.ended;
  report_utf8(check, data_file::supporters, list.utf8, "name", "/R shows callers");
  if (list.ended) check_supporters_rows(check, rows);
  if (list.opened && !list.ended) {
    check.report.error(data_file::supporters,
                       "has no end marker: LUMEN-3 /R lists every name, then ends with \"LUMEN-3: WHO.REG: " +
                           std::string(kPastEnd) +
                           "\" before its thanks bar and closing lines; add a line END at its end");
  }
}

}  // namespace lumen::check
