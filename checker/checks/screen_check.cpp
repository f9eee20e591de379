// One screen or picture as TYPE finds and shows it: why a caller sees a
// complaint instead, or the findings of its art as a terminal draws it.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>
#include <string>
#include <utility>

#include "checker/checks/screen_check.h"

#include "board/command_interpreter.h"
#include "checker/art.h"
#include "checker/checks/check_state.h"
#include "platform/dos_path.h"

namespace lumen::check {
namespace {

// Gives nullopt when any part of the path is missing or cannot be entered, so callers need a
// fallback of their own. The buffer has PATH_MAX bytes because realpath may write that many.
std::optional<std::string> real_path(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return std::nullopt;
  return std::string(real);
}

// A name as TYPE looks it up: blanks around it dropped.
std::string trimmed(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

// The real path of the file open on `fd`, as the kernel names it.
std::optional<std::string> real_path_of(int fd) {
  char link[64], real[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, real, sizeof real);
  // readlink writes no closing zero, so `n` alone gives the length. An `n` that fills the buffer
  // may stand for a cut path and is refused, as is a name without a leading slash, such as the
  // "pipe:[123]" the kernel gives a pipe.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof real || real[0] != '/') return std::nullopt;
  return std::string(real, static_cast<std::size_t>(n));
}

// `path` (relative to the current directory) made absolute, its "." and
// ".." taken as they read, no link followed.
std::string as_written(const std::string& path) {
  // In a board at /srv/board, "art/../A.ANS" becomes /srv/board/art/../A.ANS here and
  // /srv/board/A.ANS at the end. `parts` holds views into this string, so it must stay alive and
  // unchanged until `written` is built.
  const std::string absolute = path.starts_with('/') ? path : board_directory() + "/" + path;
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < absolute.size();) {
    // The last part has no slash after it: find gives npos, which the minimum turns into the
    // string's length. `at` then lands one past the end and the loop stops.
    const std::size_t end = std::min(absolute.find('/', at), absolute.size());
    const std::string_view part = std::string_view(absolute).substr(at, end - at);
    if (part == "..") {
      // A ".." with nothing before it stays at the root, as the system takes "/..".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string written;
  for (const std::string_view part : parts) {
    written += '/';
    written += part;
  }
  return written.empty() ? "/" : written;
}

// The topics are tested independently, so one file can yield several findings. Row numbers count
// from 1 and 0 means no such row; offsets can really be 0, so they are optionals tested for
// presence.
void report_art(Report& report, const std::string& name, const ArtFacts& facts) {
  if (facts.utf8) {
    report.note(name, "is saved as UTF-8, where screens are CP437: LUMEN-3 sends it as it is to a caller whose "
                       "terminal takes UTF-8 and maps it to CP437 for the others (a character CP437 lacks shows "
                       "as ?); with --art=as-is, or to a host that takes the door's bytes as CP437 and converts "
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
    report.note(name, text);
  }
  // `record_shown` must come only with a `sauce`, which is dereferenced below without a test.
  if (facts.record_shown) {
    // What callers see where the screen ends: the record's bytes as text,
    // from its comment block if it has one.
    const Sauce& sauce = *facts.sauce;
    const std::string begins =
        sauce.comments.empty() ? "SAUCE00" + sauce.title : "COMNT" + sauce.comments.front();
    report.error(name, "its SAUCE record has no end-of-file byte 0x1A before it, so TYPE sends the record's " +
                            std::to_string(sauce.size) + " bytes to callers after the screen: they see " +
                            quoted(begins) +
                            " and the rest of the record as text where the screen ends, wrapped onto the rows "
                            "below (the screen's own rows and columns are checked without it); put a 0x1A byte "
                            "in front of the record");
  }
  // A count above 0 requires `end_mark` to be set, since the text dereferences it.
  if (facts.stray > 0) {
    report.warning(name, "TYPE stops at the end-of-file byte 0x1A at offset " + std::to_string(*facts.end_mark) +
                              "; the " + std::to_string(facts.stray) +
                              " bytes after it are not a SAUCE record "
                              "and never show: if they belong to the screen, remove that byte");
  }
  if (facts.first_wide_row > 0) {
    // The measured width stops at kMostColumnsDrawn, so a row that reaches it may be longer still,
    // and the text then says "at least".
    report.warning(name, "row " + std::to_string(facts.first_wide_row) +
                              " runs past column 80 (the widest row "
                              "reaches " +
                              (facts.width >= kMostColumnsDrawn ? "at least " : "") + "column " +
                              std::to_string(facts.width) +
                              "): an 80-column terminal wraps it onto "
                              "the next row and moves the rest of the screen down; keep every row within 80 columns");
  }
  // `rows` also counts the row the cursor ends on. A screen of 24 drawn rows closed by a line end
  // has drawn_rows 24 and rows 25, so it scrolls a 24-row host though its art would fit; dropping
  // the line end cures that.
  const std::string cursor_hint = facts.drawn_rows < facts.rows ? " (the last line end takes the cursor to row " +
                                                                      std::to_string(facts.rows) + ": drop it)"
                                                                : "";
  // The taller limit is tested first, so a screen gets one of the two warnings at most. With
  // limits of 25 and 24, as the texts have them, 30 rows lose 5 on the one terminal and 6 on the
  // other.
  if (facts.rows > kScreenRows) {
    report.warning(name, "takes " + std::to_string(facts.rows) + " rows" + cursor_hint +
                              ": a 25-row screen scrolls while it draws and its top " +
                              std::to_string(facts.rows - kScreenRows) + " (on an 80x24 host " +
                              std::to_string(facts.rows - kShortScreenRows) +
                              ") rows are lost; keep it within 24 rows" +
                              (facts.pages ? ", or start LUMEN-3 with --page, which stops it after each terminal-full "
                                             "until the caller presses Enter"
                                           : std::string()));
  } else if (facts.rows > kShortScreenRows) {
    report.warning(name, "takes 25 rows" + cursor_hint +
                              ": an 80x24 host scrolls while it draws and its top row is lost; keep it within 24 "
                              "rows");
  }
  // The iCE flag alone is no finding: without blinking characters neither branch runs, because the
  // flag changes only how blinking is drawn.
  if (facts.sauce && facts.sauce->ice_colours() && facts.blink) {
    report.note(name,
                 "is drawn for iCE colours (its SAUCE record says so), where blinking stands for a bright "
                 "background: LUMEN-3 shows those bright backgrounds to callers whose terminals take UTF-8 and "
                 "asks CTerm-class BBS clients for them (CSI ?33h); other CP437 terminals, and every caller "
                 "with --art=as-is, see those characters blinking on a dark background");
  } else if (facts.blink) {
    report.note(name, std::string("has blinking characters and ") +
                           (facts.sauce ? "its SAUCE record does not ask for iCE colours" : "no SAUCE record") +
                           ": callers' terminals show them blinking, as meant unless the artist drew them for iCE "
                           "colours, where blinking stands for a bright background; callers never see those "
                           "bright backgrounds");
  }
  if (facts.first_wrapped_row > 0) {
    report.note(name, "row " + std::to_string(facts.first_wrapped_row) +
                           " fills all 80 columns and runs on into the next without CR LF (and so may rows after "
                           "it): the art relies on the terminal wrapping at column 80; LUMEN-3 keeps such rows "
                           "whole on wider terminals, other programs break them there");
  }
  // A width of 0 means the record gives none, so there is nothing to compare. Only a record
  // narrower than the art is reported: 80 against a widest row of 132 breaks rows, while 132
  // against 80 does not.
  if (facts.sauce && facts.sauce->width() > 0 && static_cast<int>(facts.sauce->width()) < facts.widest) {
    report.warning(name, "its SAUCE record gives " + std::to_string(facts.sauce->width()) +
                              " columns, but its widest row takes " + std::to_string(facts.widest) +
                              ": viewers that follow the record (art sites, libansilove, LUMCHECK's page) break its "
                              "rows at column " +
                              std::to_string(facts.sauce->width()) + "; set the record's width to " +
                              std::to_string(facts.widest) + " in a SAUCE editor");
  }
  if (facts.extended_colour_at) {
    report.warning(name, "selects colours of the 256-colour or 24-bit set (SGR 38;5, 48;5, 38;2 or 48;2, first at "
                          "offset " +
                              std::to_string(*facts.extended_colour_at) +
                              "): terminals of the DOS era and most BBS clients know 16 colours and read those "
                              "numbers as other attributes (5 as blinking, 2 as faint, 0 as a reset); draw it in "
                              "the 16 colours");
  }
  if (facts.private_mode_at) {
    report.note(name, "sets a private mode (" + facts.private_mode + " at offset " +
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
      report.warning(name, std::string("its SAUCE record's ") + field +
                                " is written in UTF-8, where SAUCE texts are CP437: viewers show it as " +
                                quoted(*text) + "; write it again in CP437 with a SAUCE editor");
      // One finding covers the whole record, so only the first such field is named, in the order
      // title, author, group.
      break;
    }
  }
}

// The art checks of a screen or picture, once for each file however many
// names lead to it.
void examine(BoardCheck& check, const std::string& name, int fd) {
  // Device and inode identify the file itself, so two spellings of a name, or two links to one
  // file, meet in the same entry. When fstat fails the file is examined without this test: a
  // repeated finding is possible, a skipped file is not.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !check.examined.insert({st.st_dev, st.st_ino}).second) {
    ::close(fd);
    // The findings stay under the name that came first. `fd` is closed on this path too, so the
    // caller must not use it after the call.
    return;
  }
  const ArtFacts facts = examine_art(fd);
  ::close(fd);
  report_art(check.report, name, facts);
}

}  // namespace

// getcwd fails when the directory has been removed or its path does not fit the buffer; "." then
// still works for opening files, though it is not an absolute path.
std::string board_directory() {
  char here[4096];
  return ::getcwd(here, sizeof here) != nullptr ? here : ".";
}

// Opens the file just as TYPE would and closes it at once, so the answer follows the same lookup
// rules. A FIFO or device counts as found even when no descriptor comes with it.
bool found_by_type(const std::string& name, const EntryLookup& find) {
  const TypeSource source = open_for_type(name, find);
  if (source.fd >= 0) ::close(source.fd);
  return source.fd >= 0 || source.special;
}

// nullopt covers three cases: no door user is known, the name leads nowhere, or the user may read
// the file. It is therefore no proof that the file exists, and callers test for a missing file
// themselves.
std::optional<Denial> user_read_denied(BoardCheck& check, std::string_view name) {
  if (!check.user) return std::nullopt;
  // The door finds a name in another case only by reading its directory.
  std::optional<Denial> unfound;
  // Wraps the checker's own lookup, which may run with more rights than the door's user, and notes
  // the first part of the path that this user could not have found. The lookup itself goes on
  // unchanged, so the path still resolves.
  const EntryLookup door_lookup = [&](const std::string& dir, std::string_view part) {
    auto found = check.find(dir, part);
    if (found && !unfound) unfound = lookup_denied(*check.user, dir, part, *found);
    return found;
  };
  const auto path = resolve_dos_path(trimmed(name), door_lookup);
  if (!path) return std::nullopt;
  // This comes before the file's own mode: a name the door cannot find is never opened, so its
  // callers see "file not found" and not "access denied".
  if (unfound) return unfound;
  return read_denied(*check.user, *path);
}

// Returns true only when it has reported an error. `after` continues the sentence behind the
// quoted door message, so it must start with its own space or punctuation. `check.user` is set
// whenever there is a denial, which makes the use of its name valid.
bool check_user_reads(BoardCheck& check, std::string_view file, std::string_view program, std::string_view after) {
  const auto denied = user_read_denied(check, file);
  if (!denied) return false;
  check.report.error(file, std::string(denied->unfound ? "cannot be found by " : "cannot be read by ") + check.user->name +
                               ", the door's user (" + denied->why + "): " + std::string(program) +
                               " ends with \"LUMEN-3: " + std::string(file) + ": " +
                               (denied->unfound ? "file not found" : "access denied") + "\"" + std::string(after) +
                               "; " + denied->fix);
  return true;
}

bool BoardRoots::hold(std::string_view real) const {
  const auto under = [&](const std::string& root) {
    // The slash test keeps /srv/board2 out of /srv/board. Indexing real[root.size()] stays in
    // range, because a path that starts with the root and differs from it is longer. The root "/"
    // needs its own case, as no second slash follows it in /srv.
    return real == root || (real.starts_with(root) && (root == "/" || real[root.size()] == '/'));
  };
  return under(board) || (screens && under(*screens));
}

BoardRoots board_roots(const std::string& prefix, const EntryLookup& find) {
  BoardRoots roots;
  // Both sides of the later comparison must be real paths: if the board were reached through a
  // link and kept as written, `hold` would refuse its own files.
  roots.board = real_path(".").value_or(board_directory());
  const auto separator = prefix.find_last_of("\\/");
  if (separator == std::string::npos) return roots;
  // Only what stands before the last separator is a directory: "ART\NEW" leads to "ART\.", and
  // "NEW" is the start of file names. A prefix without a separator leaves the board directory as
  // the only root.
  const auto dir = resolve_dos_path(prefix.substr(0, separator + 1) + ".", find);
  if (!dir) return roots;
  const auto real = real_path(*dir);
  // A screens directory inside the board is already held, so `screens` stays empty for it.
  if (real && !roots.hold(*real)) roots.screens = real;
  return roots;
}

ScreenFile open_screen(std::string_view name, const EntryLookup& find, const BoardRoots& roots) {
  ScreenFile file{open_for_type(name, find), std::nullopt};
  // Nothing was opened, so there is no place to judge: `outside` stays empty and the caller reads
  // the reason from `source`.
  if (file.source.fd < 0) return file;
  struct stat st {};
  // Taken before the descriptor can be closed, because a file out of the board is still recorded
  // by device and inode.
  if (::fstat(file.source.fd, &st) == 0) {
    file.device = st.st_dev;
    file.inode = st.st_ino;
  }
  const auto real = real_path_of(file.source.fd);
  // A path the system cannot name fails this test as well: what is not shown to lie in the board
  // counts as outside.
  if (real && roots.hold(*real)) return file;
  ::close(file.source.fd);
  file.source.fd = -1;
  file.outside = real.value_or("a place the system does not name");
  const auto found = resolve_dos_path(trimmed(name), find);
  // This second lookup only chooses the wording; the decision above rests on the open file. With
  // the board at /srv/board, a link A.ANS to /etc/motd reads as /srv/board/A.ANS and gives true,
  // while "../A.ANS" reads as /srv/A.ANS and gives false.
  file.through_link = found && roots.hold(as_written(*found));
  return file;
}

// Call it only when `outside` is set, since it is dereferenced without a test.
std::string out_of_board(const ScreenFile& file) {
  return (file.through_link ? "is a link to " + *file.outside + ", out of the board"
                            : "lies out of the board, at " + *file.outside) +
         ": LUMEN-3 follows it and shows callers whatever the door's user may read there, and LUMCHECK neither reads "
         "nor draws it; if callers are meant to see it, put the file itself in the board directory";
}

// The file is opened only to learn where it lies and is closed unread. False also covers a list
// that is missing or cannot be opened, which the caller has to report itself.
bool list_out_of_board(BoardCheck& check, std::string_view file) {
  const ScreenFile where = open_screen(file, check.find, check.roots);
  if (where.source.fd >= 0) ::close(where.source.fd);
  if (!where.outside) return false;
  check.report.warning(std::string(file), (where.through_link ? "is a link to " + *where.outside + ", out of the board"
                                                              : "lies out of the board, at " + *where.outside) +
                                              ": LUMEN-3 reads it there, and LUMCHECK neither reads nor shows it; put "
                                              "the list itself in the board directory");
  return true;
}

// Returns false when the file can be shown, whatever faults its art has. Otherwise the problem
// goes through `check.say` under its kind, whose result is returned, or, with `kinds` null,
// straight into the report with true returned. `seen` turns a door complaint into the words on
// what callers see.
bool check_art(BoardCheck& check, const std::string& name, const std::function<std::string(const std::string&)>& seen,
               const std::string& fix, Unshowable* kinds) {
  const ScreenFile file = open_screen(name, check.find, check.roots);
  const TypeSource& source = file.source;
  // `kind` may be null only when `kinds` is null, which is why each call chooses its pointer by
  // `kinds`.
  const auto say = [&](Kind* kind, const std::string& text) {
    if (kinds) return check.say(*kind, name, text);
    check.report.error(name, text);
    return true;
  };
  if (file.outside) {
    // Recorded although the file is not read, so that it counts as a file some name leads to.
    check.named.insert({file.device, file.inode});
    if (kinds) return check.say(kinds->outside, name, out_of_board(file));
    check.report.warning(name, out_of_board(file));
    return true;
  }
  // Must precede the test of the descriptor, or a FIFO or device without one would be reported as
  // missing.
  if (source.special) {
    return say(kinds ? &kinds->special : nullptr,
               "is a FIFO or a device, not a regular file" + seen(source.complaint) + "; replace it with a regular file");
  }
  if (source.fd < 0) {
    return say(kinds ? &kinds->missing : nullptr,
               (source.complaint == "Access denied" ? "cannot be read" : "missing") + seen(source.complaint) + "; " + fix);
  }
  struct stat st {};
  if (::fstat(source.fd, &st) == 0) check.named.insert({st.st_dev, st.st_ino});
  // The open above succeeded with the checker's own rights, which can exceed those of the door's
  // user, so that user's access is worked out separately.
  if (const auto denied = user_read_denied(check, name)) {
    ::close(source.fd);
    // What callers are shown instead, for the page to draw.
    const std::string complaint = denied->unfound ? "File not found - " + trimmed(name) : "Access denied";
    // The limit bounds only the list kept for the page; the finding below is reported in any case.
    if (check.seen.refused.size() < Inventory::kKept * 3) check.seen.refused.emplace(name, complaint);
    return say(kinds ? &kinds->missing : nullptr,
               std::string(denied->unfound ? "cannot be found by " : "cannot be read by ") + check.user->name +
                   ", the door's user (" + denied->why + ")" + seen(complaint) + "; " + denied->fix);
  }
  // `examine` closes the descriptor, so nothing after this line may use it.
  examine(check, name, source.fd);
  // A twin is a file of the board: callers without ANSI are shown it.
  const std::string twin = plain_twin(name);
  const bool has_twin = found_by_type(twin, check.find);
  if (has_twin) remember(check, twin);
  if (check.plain_callers && !has_twin) {
    // The counter keeps rising after the notes stop at kShownPerKind, so it holds the full number
    // of files without a twin.
    if (++check.without_twin <= kShownPerKind) {
      check.report.note(name, "has no plain-text twin " + trimmed(twin) +
                                  ": a caller without ANSI is shown its text with every escape sequence removed");
    }
  }
  return false;
}

}  // namespace lumen::check
