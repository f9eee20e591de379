// The command line of the programs: options first, then the command tail.
//
//   PROGRAM [--OPTION[=VALUE]]... [--] [TAIL]...
//
// Options come only before the tail: `--` ends them, and so does the first
// argument that does not begin with "--", which is the tail's first word
// (so "/A", "-x" and "" are tail words, as they always were). LUMCHECK, whose
// tail is a board directory, takes its options anywhere before `--`, and an
// argument beginning with a dash there is an option. Parsing does no I/O: the
// program prints the usage or the error and chooses its status.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_types.h"

namespace lumen {

enum class Program { lumen3, lumsetup, lumcheck };

inline constexpr std::string_view kVersion = "3.01";

// "LUMEN-3", "LUMSETUP" or "LUMCHECK".
std::string_view program_name(Program program);

enum class Action { run, help, version };

struct Options {
  Action action = Action::run;
  std::optional<int> socket;             // --socket=FD
  std::optional<std::string> drop_file;  // --dropfile=PATH
  std::optional<bool> telnet;            // --telnet=on|off; none given: on for a socket
  // --charset=cp437|utf8; none: the locale decides, as without options,
  // unless --charset=auto asks the caller's terminal.
  std::optional<Charset> charset;
  bool ask_terminal = false;             // --charset=auto
  std::optional<std::chrono::seconds> idle;  // --idle=SECONDS, 1 to 86400
  std::optional<int> baud;               // --baud=N, 300 to 115200 (LUMEN-3 only)
  std::optional<std::string> html;       // --html=FILE, - for stdout (LUMCHECK only)
  std::optional<std::string> user;       // --user=NAME (LUMCHECK only)
  std::optional<TerminalSize> size;      // --size=COLSxROWS, each 1 to 65535 (LUMEN-3 only)
  bool fit = true;                       // --fit=on|off (LUMEN-3 only)
  bool art_as_is = false;                // --art=as-is|for-terminal (LUMEN-3 only)
  bool page = false;                     // --page (LUMEN-3 only)
  // --time-left=MINUTES, 0 to 99999 (LUMEN-3 only): the caller's time on
  // the board, over what a drop file says.
  std::optional<std::chrono::minutes> time_left;
  std::optional<std::string> log;        // --log=FILE: LUMEN-3's door log; LUMCHECK's page shows it
  std::optional<bool> ansi;              // --ansi=on|off (LUMEN-3 only): over what a drop file says
  std::vector<std::string> tail;         // the arguments after the options
};

struct OptionsResult {
  Options options;
  // Empty, or one line naming the option and what is wrong with it, without
  // the program's name; the program prints "PROGRAM: " and it on stderr and
  // exits with status 2.
  std::string error;
};

// Parses the arguments after the program's own name. The options are read in
// order and the last of a repeated option counts; --help and --version end
// the parsing at once (what follows them is not looked at); the first bad
// option ends it with an error.
OptionsResult parse_options(std::span<const std::string_view> args, Program program);
OptionsResult parse_options(int argc, const char* const* argv, Program program);

// Text from the command line or the operator's file system as an error line
// shows it: control bytes (C0, DEL and C1, the last raw or as UTF-8) written
// as \xNN, so the line stays one line and moves no cursor; the rest as it is.
std::string printable_text(std::string_view text);

// The command tail: the program's arguments joined by single blanks,
// leading blanks removed.
std::string command_tail(int argc, char** argv);

// The same for the words left after the options (Options::tail).
std::string command_tail(std::span<const std::string> words);

// The --help text: a usage summary, each line ended by LF.
std::string usage(Program program);

// The --version text: "LUMEN-3 3.01", "LUMSETUP 3.01" or "LUMCHECK 3.01"
// and LF.
std::string version(Program program);

}  // namespace lumen
