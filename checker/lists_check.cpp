// The lists LUMEN-3 shows callers item by item: FILE.DEF, Easel's picture
// list, with every picture it names, and WHO.REG, the supporters list.
#include <set>
#include <string>

#include "board/board_rules.h"
#include "board/command_interpreter.h"
#include "board/data_files.h"
#include "checker/check_state.h"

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
  const auto keep_name = [&](const std::string& name) {
    if (kept.contains(name)) return;
    if (std::string* slot = seen.keep(seen.pictures, seen.pictures_left_out)) {
      *slot = name;
      kept.insert(name);
    }
  };
  const List list =
      read_list(check, data_file::pictures, picture_list_end, "Easel (LUMEN-3 /A)", [&](const std::string& item) {
        if (std::string* slot = seen.keep(seen.picture_items, seen.picture_items_left_out)) *slot = item;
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
  const List list = read_list(check, data_file::supporters, supporters_list_end, "the supporters list (LUMEN-3 /R)",
                              [&](const std::string& item) {
                                if (std::string* slot = seen.keep(seen.supporters, seen.supporters_left_out)) {
                                  *slot = item;
                                }
                              });
  seen.supporters_read = list.opened;
  seen.supporters_ended = list.ended;
  report_utf8(check, data_file::supporters, list.utf8, "name", "/R shows callers");
  if (list.opened && !list.ended) {
    check.report.error(data_file::supporters,
                       "has no end marker: LUMEN-3 /R lists every name, then ends with \"LUMEN-3: WHO.REG: " +
                           std::string(kPastEnd) +
                           "\" before its thanks bar and closing lines; add a line END at its end");
  }
}

}  // namespace lumen::check
