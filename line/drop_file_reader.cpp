/*
 * Finds the drop file a path leads to, works out its format from its content, and parses it.
 * read_drop_file is the way in from disk: a directory goes through newest_drop_file, which judges
 * by name, time and preference, while a file has its name looked up; the bytes then go to
 * parse_drop_file. There the looks_like checks nominate formats, the name chooses among them, and
 * parse_as calls that format's parser. Time is passed in as `now` and is needed only for a
 * BBSDEV.DRP, whose logoff time becomes the seconds left.
 */
#include "line/drop_file_reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <charconv>
#include <vector>

#include "line/chain_txt.h"
#include "line/door_sys.h"
#include "line/dorinfo.h"
#include "platform/files.h"

namespace lumen {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Accepts a minus sign, unlike digits below, because a DOOR32.SYS may hold handle -1.
bool whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool digits(std::string_view text) { return drop_file_count(text, 1LL << 40).has_value(); }

// The lines up to the last one that holds something.
std::size_t meaningful_lines(const std::vector<std::string>& lines) {
  // Blank lines at the end don't count, so padding can't turn an 11-line DOOR32.SYS into something
  // longer.
  std::size_t count = lines.size();
  while (count > 0 && lines[count - 1].empty()) --count;
  return count;
}

// What each format's content looks like, from the lines that give it away.
bool looks_like_bbsdev(std::string_view bytes, const std::vector<std::string>& lines) {
  if (lines.empty()) return false;
  std::string_view first = lines[0];
  if (first.starts_with("\xef\xbb\xbf")) first.remove_prefix(3);
  const std::size_t point = first.find('.');
  if (point != std::string_view::npos) return digits(first.substr(0, point)) && digits(first.substr(point + 1));
  // "1" and a word on line 2, where DOOR32.SYS has a number.
  if (!digits(first) || lines.size() < 2 || whole_number(lines[1]) || lines[1].empty()) return false;
  return parse_bbsdev(bytes).file.has_value();
}

bool looks_like_gap_door_sys(const std::vector<std::string>& lines) {
  if (lines.empty() || lines[0].size() < 4 || !same_letters(std::string_view(lines[0]).substr(0, 3), "COM")) {
    return false;
  }
  return lines[0][3] >= '0' && lines[0][3] <= '9';
}

bool looks_like_door32(const std::vector<std::string>& lines) {
  // The cap of 11 keeps out longer files that begin with two numbers, and since CHAIN.TXT needs
  // more than 11 lines no file fits both.
  return lines.size() >= 2 && whole_number(lines[0]) && whole_number(lines[1]) && meaningful_lines(lines) <= 11;
}

bool looks_like_chain_txt(const std::vector<std::string>& lines) {
  return lines.size() >= 10 && digits(lines[0]) && digits(lines[8]) && digits(lines[9]) &&
         meaningful_lines(lines) > 11;
}

bool looks_like_dorinfo(const std::vector<std::string>& lines) {
  if (lines.size() < 6 || !digits(lines[5])) return false;
  const std::string_view port = lines[3];
  return port.size() > 3 && same_letters(port.substr(0, 3), "COM") && digits(port.substr(3));
}

bool looks_like_doorway(const std::vector<std::string>& lines) {
  return lines.size() >= 5 && !lines[0].empty() && lines[1].size() == 1 && digits(lines[1]) && digits(lines[3]) &&
         !lines[4].empty() && (upper(lines[4][0]) == 'G' || upper(lines[4][0]) == 'M');
}

DropFileResult parse_as(DropFormat format, std::string_view bytes, std::string_view name, std::time_t now) {
  switch (format) {
    case DropFormat::door32_sys: return parse_door32(bytes);
    case DropFormat::door_sys:
    case DropFormat::doorway: return parse_door_sys(bytes);
    case DropFormat::dorinfo: return parse_dorinfo(bytes, dorinfo_node(name));
    case DropFormat::chain_txt: return parse_chain_txt(bytes);
    case DropFormat::bbsdev: {
      BbsDevResult read = parse_bbsdev(bytes);
      if (!read.file) return {std::nullopt, std::move(read.error)};
      return {drop_file_from_bbsdev(*read.file, now), {}};
    }
  }
  return {std::nullopt, "not a drop file"};
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Counting the year from March puts the leap day last, so January and February belong to the
  // year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked through for 1970-01-01: the year becomes 1969, era 4, yoe 369, doy 306, doe 135080, and
  // 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "2026-12-22T13:45:00Z", "2026-12-22T13:45:00.000Z", "2026-12-22 14:45+01:00":
// seconds since the epoch; nullopt for anything else.
std::optional<std::time_t> utc_time(std::string_view text) {
  const auto field = [&text](std::size_t at, std::size_t size, long long most) -> std::optional<long long> {
    if (at + size > text.size()) return std::nullopt;
    return drop_file_count(text.substr(at, size), most);
  };
  const auto year = field(0, 4, 9999), month = field(5, 2, 12), day = field(8, 2, 31);
  const auto hour = field(11, 2, 23), minute = field(14, 2, 59);
  // The fields are tested first: a minute that was read proves there are 16 characters, so the
  // separators at 4, 7, 10 and 13 can be read.
  if (!year || !month || !day || !hour || !minute || *month == 0 || *day == 0 || text[4] != '-' ||
      text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':') {
    return std::nullopt;
  }
  std::size_t at = 16;
  long long second = 0;
  if (at < text.size() && text[at] == ':') {
    // 60 is let through for a leap second and counts as the start of the next minute.
    const auto s = field(at + 1, 2, 60);
    if (!s) return std::nullopt;
    second = *s;
    at += 3;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    }
  }
  long long offset = 0;
  const std::string_view zone = text.substr(at);
  if (zone.empty() || zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone[0] == '+' || zone[0] == '-') {
    const auto h = drop_file_count(zone.substr(1, 2), 23);
    const std::string_view rest = zone.size() > 3 ? zone.substr(zone[3] == ':' ? 4 : 3) : std::string_view();
    const auto m = rest.empty() ? std::optional<long long>(0) : drop_file_count(rest, 59);
    // "+01", "+0100" and "+01:00" all give one hour; "+1" and "+01:5" are refused.
    if (!h || !m || zone.size() < 3 || (!rest.empty() && rest.size() != 2)) return std::nullopt;
    offset = (zone[0] == '+' ? 1 : -1) * (*h * 3600 + *m * 60);
  } else {
    return std::nullopt;
  }
  const long long days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // The offset is subtracted: 14:45+01:00 is 13:45 UTC.
  return static_cast<std::time_t>(days * 86400 + *hour * 3600 + *minute * 60 + second - offset);
}

// The order in which drop files written together are taken: DOOR32.SYS and
// BBSDEV.DRP say where the caller is, the others only who.
int preference(DropFormat format) {
  // The lowest number wins in newest_drop_file; both DOOR.SYS forms rank alike.
  switch (format) {
    case DropFormat::door32_sys: return 0;
    case DropFormat::bbsdev: return 1;
    case DropFormat::door_sys:
    case DropFormat::doorway: return 2;
    case DropFormat::chain_txt: return 3;
    case DropFormat::dorinfo: return 4;
  }
  return 5;
}

DropFileRead failed(std::string path, std::string why) { return {std::nullopt, std::nullopt, std::move(path), std::move(why)}; }

}  // namespace

std::optional<DropFormat> format_of_name(std::string_view file_name) {
  const std::string_view name = last_component(file_name);
  if (same_letters(name, "DOOR32.SYS")) return DropFormat::door32_sys;
  if (same_letters(name, "DOOR.SYS")) return DropFormat::door_sys;
  if (same_letters(name, "CHAIN.TXT")) return DropFormat::chain_txt;
  if (same_letters(name, "BBSDEV.DRP")) return DropFormat::bbsdev;
  if (name.size() == 12 && same_letters(name.substr(0, 7), "DORINFO") && same_letters(name.substr(8), ".DEF")) {
    return DropFormat::dorinfo;
  }
  return std::nullopt;
}

DropFileResult parse_drop_file(std::string_view bytes, std::string_view name, std::time_t now) {
  name = last_component(name);
  const std::vector<std::string> lines = drop_file_lines(bytes);
  std::optional<DropFormat> named = format_of_name(name);
  // BBSDEV.DRP is settled before the others, whatever the file's name says.
  if (looks_like_bbsdev(bytes, lines)) return parse_as(DropFormat::bbsdev, bytes, name, now);
  // The formats the content fits, in the order of preference when the name
  // does not choose.
  std::vector<DropFormat> fits;
  if (looks_like_door32(lines)) fits.push_back(DropFormat::door32_sys);
  if (looks_like_gap_door_sys(lines)) fits.push_back(DropFormat::door_sys);
  if (looks_like_chain_txt(lines)) fits.push_back(DropFormat::chain_txt);
  if (looks_like_dorinfo(lines)) fits.push_back(DropFormat::dorinfo);
  if (looks_like_doorway(lines)) fits.push_back(DropFormat::doorway);
  for (const DropFormat format : fits) {
    // format_of_name gives door_sys for any DOOR.SYS, so that name must also admit the DoorWay
    // form.
    const bool as_named = named && (format == *named || (format == DropFormat::doorway && named == DropFormat::door_sys));
    if (as_named) return parse_as(format, bytes, name, now);
  }
  // Content outweighs the name: a DOOR.SYS that fits only DOOR32.SYS is parsed as DOOR32.SYS.
  if (!fits.empty()) return parse_as(fits.front(), bytes, name, now);
  // Nothing fits, so the parser the name points to gets its try and gives the reason if it fails.
  if (named) return parse_as(*named, bytes, name, now);
  // A number on line 1 is where DOOR32.SYS has its comm type: its parser says
  // what is wrong.
  if (!lines.empty() && whole_number(lines[0])) return parse_door32(bytes);
  return {std::nullopt, "not a DOOR.SYS, DORINFOx.DEF, CHAIN.TXT, DOOR32.SYS or BBSDEV.DRP"};
}

DropFile drop_file_from_bbsdev(const BbsDevFile& bbsdev, std::time_t now) {
  DropFile file;
  file.format = DropFormat::bbsdev;
  file.lines = bbsdev.lines;
  if (same_letters(bbsdev.line(2), "socket")) {
    if (const auto handle = drop_file_count(bbsdev.line(3), 1 << 30)) {
      file.comm_type = 2;
      file.handle = static_cast<int>(*handle);
    }
  }
  file.alias = bbsdev.line(4);
  file.columns = bbsdev.width;
  file.rows = bbsdev.height;
  if (same_letters(bbsdev.line(8), "Y")) file.ansi = true;
  if (same_letters(bbsdev.line(8), "N")) file.ansi = false;
  if (const auto logoff = utc_time(bbsdev.line(11))) {
    // A logoff time already past gives zero seconds, not a negative count or an unset value, which
    // would mean no limit.
    file.time_left = std::chrono::seconds(*logoff > now ? *logoff - now : 0);
  }
  if (const auto node = drop_file_count(bbsdev.line(18), 65535); node && *node > 0) file.node = static_cast<int>(*node);
  return file;
}

std::optional<std::string> newest_drop_file(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  struct Found {
    std::string path;
    DropFormat format;
    std::time_t written;
  };
  std::vector<Found> found;
  while (const struct dirent* entry = ::readdir(d)) {
    const std::string_view name(entry->d_name);
    const auto format = format_of_name(name);
    if (!format) continue;
    const std::string path = (dir.ends_with('/') ? dir : dir + "/") + std::string(name);
    struct stat st {};
    // stat follows links, so a link to a regular file counts and one that leads nowhere is passed
    // over.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back({path, *format, st.st_mtime});
  }
  ::closedir(d);
  if (found.empty()) return std::nullopt;
  // The newest time must be known before any file is judged, hence the two passes.
  std::time_t newest = found.front().written;
  for (const Found& f : found) newest = std::max(newest, f.written);
  const Found* best = nullptr;
  for (const Found& f : found) {
    // With files written at 100, 105 and 111, the first is out (110 < 111) and the other two
    // compete on preference.
    if (f.written + kDropFileLeeway < newest) continue;
    // Equal ranks, such as two DORINFOx.DEF, go to the later file, then to the smaller path, so
    // the order readdir gives has no effect.
    if (!best || preference(f.format) < preference(best->format) ||
        (preference(f.format) == preference(best->format) &&
         (f.written > best->written || (f.written == best->written && f.path < best->path)))) {
      best = &f;
    }
  }
  // `best` is set by now, since the newest file itself is within the leeway.
  return best->path;
}

DropFileRead read_drop_file(const std::string& path, std::time_t now) {
  std::string file = path;
  struct stat st {};
  // A NUL byte inside the path would end c_str() early and make stat look at another path.
  if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const auto newest = newest_drop_file(path);
    if (!newest) return failed(path, "holds no drop file (DOOR.SYS, DORINFOx.DEF, CHAIN.TXT, DOOR32.SYS or BBSDEV.DRP)");
    file = *newest;
  } else {
    // The name as it stands in its directory, for a DORINFOx.DEF's node.
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty()) {
      if (const auto entry = find_entry(dir, name)) file = *entry;
    }
  }
  DropFileBytes bytes = read_drop_file_bytes(file);
  if (!bytes.bytes) return failed(file, std::move(bytes.error));
  DropFileResult parsed = parse_drop_file(*bytes.bytes, file, now);
  if (!parsed.drop_file) return failed(file, std::move(parsed.error));
  DropFileRead read{std::move(parsed.drop_file), std::nullopt, file, {}};
  // parse_drop_file returns only the common DropFile, so the bytes are parsed once more to hand
  // over the BBSDEV.DRP's own form.
  if (read.drop_file->format == DropFormat::bbsdev) read.bbsdev = parse_bbsdev(*bytes.bytes).file;
  return read;
}

}  // namespace lumen
