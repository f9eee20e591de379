// DOOR32.SYS, the drop file in which a host tells a door where its caller is.
//
// Eleven lines: 1 comm type (0 local, 1 serial, 2 telnet), 2 comm or socket
// handle, 3 baud rate, 4 BBS name and version, 5 user record number, 6 real
// name, 7 handle, 8 security level, 9 time left, 10 emulation, 11 node.
// Hosts write it with CR LF or LF line ends, sometimes without the last one,
// and under either name case. Only lines 1 and 2 matter for the connection;
// a host writes type 2 with handle -1 (or a handle that is no open socket)
// for a door that runs on its standard input and output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

struct DropFile {
  int comm_type = 0;               // line 1
  int handle = -1;                 // line 2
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

// Parses DOOR32.SYS from its bytes. Lines end at CR LF, LF or a lone CR; a
// 0x1A byte ends the file. Lines 1 and 2 must hold whole numbers (an optional
// minus sign and digits); fewer than 2 lines is an error.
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
