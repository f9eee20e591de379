// Which drop file a host handed over, and what it says: the format told
// from the file's content (its name deciding where the content fits two),
// and in a directory the newest drop file, as door kits find theirs.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "line/bbsdev.h"
#include "line/drop_file.h"

namespace lumen {

// The format a file's name gives (DOOR32.SYS, DOOR.SYS, CHAIN.TXT,
// DORINFOx.DEF, BBSDEV.DRP, in any case), or nullopt. DOOR.SYS gives
// DropFormat::door_sys for both of its forms.
std::optional<DropFormat> format_of_name(std::string_view file_name);

// Tells the format of a drop file from its bytes, the last component of
// `name` deciding between formats the content fits alike (and naming the
// format whose parser explains a file that fits none), and parses it. A
// BBSDEV.DRP's time of forced logoff counts from `now`. No I/O.
DropFileResult parse_drop_file(std::string_view bytes, std::string_view name, std::time_t now);

// What a BBSDEV.DRP says of the caller, as the other formats give it: line
// 2 "socket" with the handle on line 3, 4 the alias, 6 and 7 the size, 8
// ANSI (Y or N), 11 the time of forced logoff (ISO 8601, in UTC unless it
// names an offset; counted from `now`), 18 the node.
DropFile drop_file_from_bbsdev(const BbsDevFile& file, std::time_t now);

// A drop file read, or why there is none.
struct DropFileRead {
  std::optional<DropFile> drop_file;
  std::optional<BbsDevFile> bbsdev;  // the file as BBSDEV.DRP gives it, when it is one
  std::string path;                  // the file read: in a directory, the one chosen
  std::string error;
};

// How far apart drop files a host writes for one door may be written, and
// still count as written together.
inline constexpr std::time_t kDropFileLeeway = 10;

// The drop file in directory `dir` a door takes: of the files there with a
// drop file's name (any case), the newest; of those written within
// kDropFileLeeway seconds of it, DOOR32.SYS first, then BBSDEV.DRP, DOOR.SYS,
// CHAIN.TXT, DORINFOx.DEF. Only regular files count (a link to one too).
std::optional<std::string> newest_drop_file(const std::string& dir);

// Reads the drop file at `path` (its last component found without regard to
// case) or, when `path` is a directory, the one newest_drop_file chooses
// there, within read_drop_file_bytes' bounds, and parses it.
DropFileRead read_drop_file(const std::string& path, std::time_t now);

}  // namespace lumen
