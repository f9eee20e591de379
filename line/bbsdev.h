// BBSDEV.DRP, the drop file in which a host tells a door about its caller's
// terminal: its size and character set among the rest. The host names its
// path in the environment variable BBSDEV_DRP.
//
// Nineteen lines of UTF-8 (version 1.0, as ENiGMA½ writes it): 1 format
// version ("1.0"; a newer minor version only adds lines at the end), 2
// communications type (local, stdio, socket, serial, winserial, uart,
// fossil), 3 its parameter (a socket handle, a port; empty for local and
// stdio), 4 user alias, 5 user key, 6 terminal width in columns, 7 terminal
// height in rows, 8 ANSI (Y/N), 9 RIP (Y/N), 10 CTerm revision (empty
// unless the caller's terminal answered as CTerm), 11 time of forced logoff
// (ISO 8601 UTC, empty for none), 12 the IANA name of the character set of
// the terminal data, 13 language, 14 BBS software, 15 board name, 16 sysop
// name, 17 access level, 18 node, 19 operator display (Y/N).
// Lines end at CR LF (LF and a lone CR are taken too).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/cursor_report.h"

namespace lumen {

inline constexpr std::string_view kBbsDevVariable = "BBSDEV_DRP";

struct BbsDevFile {
  int width = 0;                     // line 6, 1 to 65535
  int height = 0;                    // line 7, 1 to 65535
  std::optional<Charset> charset;    // line 12; nullopt for a set other than CP437 and UTF-8
  std::string charset_name;          // line 12 as written
  std::string cterm_revision;        // line 10, e.g. "1.332"; empty when not CTerm
  std::vector<std::string> lines;    // every line as text, blanks around it removed

  // Line `number` (1 is the first) as text; empty past the last line.
  std::string_view line(std::size_t number) const {
    return number >= 1 && number <= lines.size() ? std::string_view(lines[number - 1]) : std::string_view();
  }
};

// A drop file, or why there is none (worded as the file layer words its
// errors, for a line "PROGRAM: PATH: reason").
struct BbsDevResult {
  std::optional<BbsDevFile> file;
  std::string error;
};

// The character set an IANA name (or one of its registered aliases) gives,
// as --charset would: IBM437, cp437, 437, csPC8CodePage437 -> CP437; UTF-8,
// csUTF8 -> UTF-8. Case, '-', '_' and blanks do not count ("utf8" is UTF-8).
// Any other name: nullopt.
std::optional<Charset> charset_from_iana_name(std::string_view name);

// Parses BBSDEV.DRP from its bytes. A UTF-8 byte-order mark before line 1 is
// skipped. Line 1 must give major version 1 ("1.0", "1.7"); lines 6 and 7
// must be whole numbers from 1 to 65535; fewer than 12 lines is an error (the
// lines after 12 say nothing about the terminal, so a short file still gives
// the size and the character set).
BbsDevResult parse_bbsdev(std::string_view bytes);

// Reads BBSDEV.DRP at `path` as read_drop_file_bytes reads a drop file (at
// most kMaxDropFileSize, no FIFO or device), and parses it.
BbsDevResult read_bbsdev(const std::string& path);

}  // namespace lumen
