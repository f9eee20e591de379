// What the board directory holds besides what the board names: the
// temporary files of rewrites that were killed, and the files Easel shows a
// caller who types their names.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "board/board_rules.h"
#include "board/data_files.h"
#include "checker/checks/check_state.h"
#include "platform/dos_path.h"

namespace lumen::check {
namespace {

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

// ".NAME.XXXXXX", the temporary file of a rewrite of `of`, or ".NAME.new",
// a rewrite's under the turn, in any case.
bool temporary_of(std::string_view name, std::string_view of) {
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

}  // namespace

void remember(BoardCheck& check, const std::string& name) {
  if (name == check.last_remembered) return;
  check.last_remembered = name;
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  const auto path = resolve_dos_path(trimmed, check.find);
  struct stat st {};
  if (path && ::stat(path->c_str(), &st) == 0) check.named.insert({st.st_dev, st.st_ino});
}

// A rewrite of a state file killed before its rename (SIGKILL, a crash,
// a power loss) leaves its temporary file, ".NAME.XXXXXX", beside it. The
// turns' lock file (".LAST.RAN.lock") is no such file.
void check_stray_temporaries(BoardCheck& check) {
  const std::vector<std::string>* names = check.index.names("");
  if (!names) return;
  std::vector<std::pair<std::string, std::string_view>> strays;
  for (const std::string& name : *names) {
    for (const std::string_view of : {data_file::last_ran, data_file::settings}) {
      if (temporary_of(name, of)) strays.emplace_back(name, of);
    }
  }
  std::sort(strays.begin(), strays.end());
  for (const auto& [name, of] : strays) {
    check.report.warning(name, "is the temporary file of a rewrite of " + std::string(of) +
                                   " that was killed before it finished: no program reads it; it can be removed "
                                   "when no logon runs");
  }
}

// Easel shows a caller any file of the board directory whose name they
// type at View, listed or not: what else lies there is said, the files
// callers are least likely meant to read as warnings. Names Easel refuses
// (dot names among them) and what is no regular file, which TYPE does not
// show, need nothing.
void check_what_easel_shows(BoardCheck& check) {
  for (const std::string_view file :
       {data_file::settings, data_file::last_ran, data_file::dates, data_file::pictures, data_file::supporters}) {
    remember(check, std::string(file));
  }
  const std::vector<std::string>* names = check.index.names("");
  if (!names) return;
  const std::string board = board_directory();
  Kind programs{Level::warning, board, "executable files that callers can read in Easel"};
  Kind undos{Level::warning, board, "files without a DOS name that callers can read in Easel"};
  Kind others{Level::note, board, "other files that callers can read in Easel"};
  Kind links{Level::warning, board, "links out of the board that callers can read in Easel"};
  const std::string can_read =
      "any caller can read it in Easel (LUMEN-3 /A) by typing its name at View, though it is no screen, picture or "
      "data file of the board";
  for (const std::string& name : *names) {
    if (name.starts_with('.') || name.starts_with(' ') || name.ends_with(' ') || !plain_file_name(name)) continue;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) continue;
    // Only a link may lead out of the board.
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(name.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || check.named.contains({st.st_dev, st.st_ino})) continue;
    std::optional<std::string> outside;
    if (link) {
      const ScreenFile file = open_screen(name, check.find, check.roots);
      if (file.source.fd >= 0) ::close(file.source.fd);
      outside = file.outside;
    }
    if (outside) {
      check.say(links, name,
                "is a link to " + *outside +
                    ", out of the board: any caller who types its name at View in Easel (LUMEN-3 /A) sees whatever the "
                    "door's user may read there, and LUMCHECK neither reads nor draws it; take the link out of the board "
                    "directory");
    } else if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
      check.say(programs, name,
                "is executable, and " + can_read +
                    ": a script shows callers its command lines; keep it outside the board directory");
    } else if (!dos_name(name)) {
      check.say(undos, name,
                "is no DOS name (8.3, of the characters DOS allows), so likely no file for callers, yet " + can_read +
                    "; if callers are not meant to read it, move it out of the board directory");
    } else {
      check.say(others, name, can_read);
    }
  }
  for (const Kind* kind : {&links, &programs, &undos, &others}) check.say_rest(*kind);
}

}  // namespace lumen::check
