// The door log (LUMEN-3 --log=FILE): one line for each run, appended when
// the run ends, however it ends (signals included), so that a sysop sees who
// saw which screen and every error, from every node.
//
//   2026-12-22 14:03:07 node=3 alias="Ada Quill" run=logon screens=XMAS.ANS,W3.ANS end=Enter
//
// Fields, in this order, separated by one blank: the date and time the run
// began (local time), node= (- when no drop file gave it), alias= (- when
// none gave it), run= (logon, /A, /R or /D), screens= (each screen and
// picture TYPE showed, by its file name, a missing or refused one marked
// "(not found)" or "(access denied)", parted by commas; - for none), end=
// (Enter, Q, hang-up, idle, time-up, Ctrl-C, a signal's name, or the error
// line in full). A value (or one screen's name) holding a blank, a comma, a
// quote, a backslash or an equals sign, or nothing at all, is quoted
// ("..."), with \" and \\ inside; control bytes are written \xNN. A line
// is written by one write(2) on a descriptor opened with O_APPEND, so lines
// from nodes at the same moment never mix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

// "logon", "/A", "/R" or "/D": what LUMEN-3 runs for the command tail.
std::string_view door_run_name(std::string_view tail);

// Opens the door log at `path` for this run: an existing file is appended
// to; a missing one is created with LAST.RAN's owner and permission bits
// (the board directory's when there is no LAST.RAN), as the lock beside
// LAST.RAN is. The line is written when the program ends. A log that cannot
// be opened is said once on stderr ("PROGRAM: NAME: reason; this run is not
// logged", NAME without its directories) and the run goes on unlogged.
void open_door_log(const std::string& path, std::string_view program, std::optional<int> node,
                   std::string_view alias, std::string_view run);

// A screen or picture TYPE showed (`name` as TYPE was given it: only its
// last component is logged), with what TYPE printed instead, if anything.
void log_screen(std::string_view name, std::string_view complaint = {});

// One line of the log read back: the fields by name, unquoted.
struct DoorLogLine {
  std::string when;  // "2026-12-22 14:03:07"
  std::string node, alias, run, end;
  std::vector<std::string> screens;
};

// The line's fields, or nullopt for a line that is none of the log's.
std::optional<DoorLogLine> parse_door_log_line(std::string_view line);

// Quotes `value` as the log writes it (see above).
std::string door_log_value(std::string_view value);

}  // namespace lumen
