#include "line/door_sys.h"

#include <algorithm>

namespace lumen {
namespace {

constexpr long long kLongestSeconds = 366LL * 24 * 60 * 60;
// Hosts keep these counts in 16 bits: Synchronet writes at most 32767.
constexpr long long kCutSeconds = 32767;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_upper(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (upper(text[i]) != start[i]) return false;
  }
  return true;
}

// The port of a line 1 "COMn", "COMn:" or "COMn:...": nullopt when line 1 is
// no COM port (DoorWay's form begins with a name).
std::optional<long long> com_port(std::string_view line) {
  if (!starts_upper(line, "COM")) return std::nullopt;
  line.remove_prefix(3);
  // No character after the digits gives npos, which min turns into the length: "COM1" has 1 digit
  // and passes below, while "COMSTOCK" has 0 and is taken for a name.
  const std::size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
  if (digits == 0 || (digits < line.size() && line[digits] != ':')) return std::nullopt;
  return drop_file_count(line.substr(0, digits), 255);
}

DropFileResult gap_form(DropFile file, long long port) {
  constexpr std::size_t kNeeded = 20;
  if (file.lines.size() < kNeeded) {
    return {std::nullopt, too_short(DropFormat::door_sys, file.lines.size(), kNeeded, "the graphics mode")};
  }
  file.format = DropFormat::door_sys;
  file.comm_type = port == 0 ? 0 : 1;
  // OpenDoors' "COM0:SOCKETn": the caller's socket is descriptor n.
  const std::string_view after = file.line(1).substr(file.line(1).find(':') + 1);
  // Without a colon, npos + 1 wraps to 0 and `after` is the whole line, hence the test for the
  // colon here. "COM0:SOCKET5" gives type 2 and handle 5; "COM0:SOCKET" keeps the port's type.
  if (file.line(1).find(':') != std::string_view::npos && starts_upper(after, "SOCKET")) {
    if (const auto handle = drop_file_count(after.substr(6), 1 << 30)) {
      file.comm_type = 2;
      file.handle = static_cast<int>(*handle);
    }
  }
  if (const auto node = drop_file_count(file.line(4), 65535); node && *node > 0) file.node = static_cast<int>(*node);
  file.alias = file.line(36).empty() ? file.line(10) : file.line(36);
  const auto seconds = drop_file_count(file.line(18), kLongestSeconds);
  const auto minutes = drop_file_count(file.line(19), kLongestSeconds / 60);
  // Minutes 600 with seconds 32767 give max(36000, 32767) = 36000; minutes 546 make 32760, so the
  // 32767 stays. Without readable minutes the seconds stand, cut off or not.
  if (seconds && (*seconds < kCutSeconds || !minutes)) {
    file.time_left = std::chrono::seconds(*seconds);
  } else if (minutes) {
    file.time_left = std::chrono::seconds(std::max(*minutes * 60, seconds.value_or(0)));
  }
  const std::string_view mode = file.line(20);
  if (starts_upper(mode, "G") || starts_upper(mode, "RIP")) {
    file.ansi = true;
  } else if (starts_upper(mode, "NG") || starts_upper(mode, "7E")) {
    file.ansi = false;
  }
  if (const auto rows = drop_file_count(file.line(21), 65535); rows && *rows > 0) file.rows = static_cast<int>(*rows);
  return {std::move(file), {}};
}

DropFileResult doorway_form(DropFile file) {
  constexpr std::size_t kNeeded = 5;
  if (file.lines.size() < kNeeded) {
    return {std::nullopt, too_short(DropFormat::doorway, file.lines.size(), kNeeded, "the graphics mode")};
  }
  file.format = DropFormat::doorway;
  const auto port = drop_file_count(file.line(2), 255);
  file.comm_type = port && *port != 0 ? 1 : 0;
  file.alias = file.line(1);
  if (const auto minutes = drop_file_count(file.line(4), kLongestSeconds / 60)) {
    file.time_left = std::chrono::seconds(*minutes * 60);
  }
  if (starts_upper(file.line(5), "G")) {
    file.ansi = true;
  } else if (starts_upper(file.line(5), "M")) {
    file.ansi = false;
  }
  return {std::move(file), {}};
}

}  // namespace

DropFileResult parse_door_sys(std::string_view bytes) {
  DropFile file;
  file.lines = drop_file_lines(bytes);
  if (const auto port = com_port(file.line(1))) return gap_form(std::move(file), *port);
  return doorway_form(std::move(file));
}

}  // namespace lumen
