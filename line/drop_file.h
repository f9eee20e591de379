// Drop files, in which a host tells a door about its caller: the value every
// format's parser gives, the pieces they share, and DOOR32.SYS.
//
// DOOR32.SYS has eleven lines: 1 comm type (0 local, 1 serial, 2 telnet), 2
// comm or socket handle, 3 baud rate, 4 BBS name and version, 5 user record
// number, 6 real name, 7 handle, 8 security level, 9 minutes left, 10
// emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics), 11 node.
// Hosts write it with CR LF or LF line ends, sometimes without the last one,
// and under either name case. Lines 1 and 2 give the connection: a host
// writes type 2 with handle -1 (or a handle that is no open socket) for a
// door that runs on its standard input and output. WWIV writes line 9 in
// seconds (its bbs/dropfile.cpp writes 60 times the minutes), and names
// itself on line 4 ("WWIV 5.9...").
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

// The formats a drop file comes in.
enum class DropFormat {
  door32_sys,  // DOOR32.SYS
  door_sys,    // DOOR.SYS as GAP and most hosts write it: 52 lines, or 31 (then blank lines)
  doorway,     // DOOR.SYS as DoorWay writes it: 5 lines, the first a name
  dorinfo,     // DORINFOx.DEF (RBBS): 13 lines, the 13th optional
  chain_txt,   // CHAIN.TXT (WWIV)
  bbsdev,      // BBSDEV.DRP
};

// "DOOR32.SYS", "DOOR.SYS", "DORINFOx.DEF", "CHAIN.TXT" or "BBSDEV.DRP".
std::string_view format_name(DropFormat format);

// What a drop file says of the caller. A fact the file leaves empty or out
// is not known: the door goes on as without a drop file (ANSI, no time
// limit, the size from elsewhere).
struct DropFile {
  DropFormat format = DropFormat::door32_sys;
  // The connection: 2 with `handle` a socket's descriptor; 0 (local) or 1
  // (a COM port, which on Linux is standard input and output too) otherwise.
  int comm_type = 0;
  int handle = -1;
  std::string alias;                             // the caller's handle (or name); empty when not given
  std::optional<int> node;                       // the node the caller is on
  std::optional<std::chrono::seconds> time_left; // from when the file was read
  std::optional<bool> ansi;                      // whether the caller's terminal takes ANSI
  std::optional<int> columns, rows;              // the caller's screen, where the file gives it
  std::vector<std::string> lines;  // every line as text, blanks around it removed

  // Line `number` (1 is the first) as text; empty past the last line.
  std::string_view line(std::size_t number) const {
    return number >= 1 && number <= lines.size() ? std::string_view(lines[number - 1]) : std::string_view();
  }
};

// A drop file, or why there is none (worded as the file layer words its
// errors, for a line "PROGRAM: PATH: reason").
struct DropFileResult {
  std::optional<DropFile> drop_file;
  std::string error;
};

// The largest file taken for a drop file; a real one is a few hundred bytes.
inline constexpr std::size_t kMaxDropFileSize = 64 * 1024;

// The lines of a drop file: each ends at CR LF, LF or a lone CR (one file
// may mix them), blanks and tabs around it removed; a 0x1A byte ends the
// file. A last line without its end counts; an empty file has no line.
std::vector<std::string> drop_file_lines(std::string_view bytes);

// A field of digits only, up to `most`; nullopt for anything else.
std::optional<long long> drop_file_count(std::string_view text, long long most);

// Why a file of `format` is too short: it ends after line `have`, and the
// door needs line `needed`, which gives `what`.
std::string too_short(DropFormat format, std::size_t have, std::size_t needed, std::string_view what);

// Parses DOOR32.SYS from its bytes. Lines 1 and 2 must hold whole numbers
// (an optional minus sign and digits); fewer than 2 lines is an error. The
// other lines may be empty or missing.
DropFileResult parse_door32(std::string_view bytes);

// The bytes of a drop file, or why there are none (worded as DropFileResult's).
struct DropFileBytes {
  std::optional<std::string> bytes;
  std::string error;
};

// Reads the file at `path`, its last component found without regard to case
// (as find_entry finds names). A missing or unreadable file, one that is no
// regular file, or one above kMaxDropFileSize is an error. Never blocks on a
// FIFO or a device.
DropFileBytes read_drop_file_bytes(const std::string& path);

// Reads DOOR32.SYS at `path` as read_drop_file_bytes reads it, and parses it.
DropFileResult read_door32(const std::string& path);

}  // namespace lumen
