#include "line/drop_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/file_error.h"
#include "platform/name_lookup.h"
#include "platform/regular_files.h"

namespace lumen {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // A line of blanks only has no first character to cut at, and substr(npos) would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so `end` must reach the end of the text:
  // "-1" passes, "1x" and "+1" do not. A number too big for int is an error too.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

DropFileResult failure(std::string why) { return {std::nullopt, std::move(why)}; }

bool starts_without_case(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != start[i]) return false;
  }
  return true;
}

// The most minutes or seconds taken from a drop file: a year, more than any
// host gives, and still far from overflowing anything.
constexpr long long kLongestTime = 366LL * 24 * 60 * 60;

}  // namespace

std::string_view format_name(DropFormat format) {
  switch (format) {
    case DropFormat::door32_sys: return "DOOR32.SYS";
    case DropFormat::door_sys:
    case DropFormat::doorway: return "DOOR.SYS";
    case DropFormat::dorinfo: return "DORINFOx.DEF";
    case DropFormat::chain_txt: return "CHAIN.TXT";
    case DropFormat::bbsdev: return "BBSDEV.DRP";
  }
  return "drop file";
}

std::vector<std::string> drop_file_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));  // DOS end-of-file mark
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Text that ends in a line end adds no empty line, while blank lines between others are kept so
  // that line numbers hold: "a", a blank line and "b" give three entries.
  while (at < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", at);
    lines.emplace_back(trimmed(bytes.substr(at, end - at)));
    if (end == std::string_view::npos) break;
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

std::optional<long long> drop_file_count(std::string_view text, long long most) {
  // Eighteen digits fit in a long long, so from_chars below can't overflow and its result needs no
  // check. Leading zeros count towards the 18.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > most) return std::nullopt;
  return value;
}

std::string too_short(DropFormat format, std::size_t have, std::size_t needed, std::string_view what) {
  if (have == 0) return "is empty";
  return "ends after line " + std::to_string(have) + ", before line " + std::to_string(needed) + " of a " +
         std::string(format_name(format)) + " (" + std::string(what) + ")";
}

DropFileResult parse_door32(std::string_view bytes) {
  DropFile file;
  file.format = DropFormat::door32_sys;
  file.lines = drop_file_lines(bytes);
  if (file.lines.size() < 2) return failure("fewer than 2 lines");
  const auto type = whole_number(file.lines[0]);
  if (!type) return failure("line 1 is not a comm type");
  const auto handle = whole_number(file.lines[1]);
  if (!handle) return failure("line 2 is not a handle");
  file.comm_type = *type;
  file.handle = *handle;
  file.alias = file.line(7).empty() ? file.line(6) : file.line(7);
  if (const auto node = drop_file_count(file.line(11), 65535); node && *node > 0) file.node = static_cast<int>(*node);
  // The bound applies to the number as written, before the conversion; 30 becomes 1800 seconds,
  // while a WWIV file's 1800 stays 1800.
  if (const auto left = drop_file_count(file.line(9), kLongestTime)) {
    // WWIV writes its seconds where the others write minutes.
    const bool seconds = starts_without_case(file.line(4), "WWIV");
    file.time_left = std::chrono::seconds(seconds ? *left : *left * 60);
  }
  if (const auto emulation = drop_file_count(file.line(10), 65535)) file.ansi = *emulation != 0;
  return {std::move(file), {}};
}

DropFileBytes read_drop_file_bytes(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                           : std::string_view(path).substr(slash + 1);
  // A path that is empty or ends in "/" has no name to look up and goes to open_regular unchanged.
  const std::optional<std::string> found = name.empty() ? std::optional(path) : find_entry(dir, name);
  if (!found) return {std::nullopt, "file not found"};

  std::string why;
  const int fd = open_regular(*found, O_RDONLY, why);
  if (fd < 0) return {std::nullopt, why};
  std::string bytes;
  char buffer[4096];
  // The loop runs on at exactly the limit, to see whether more follows: 65536 bytes pass, one more
  // does not. Less than one buffer beyond the limit is read before it stops.
  while (bytes.size() <= kMaxDropFileSize) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The reason is taken before close can change errno; whatever was read so far is dropped
      // below.
      why = error_reason(errno);
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (why.empty() && bytes.size() > kMaxDropFileSize) why = "too large for a drop file";
  ::close(fd);
  if (!why.empty()) return {std::nullopt, why};
  return {std::move(bytes), {}};
}

DropFileResult read_door32(const std::string& path) {
  DropFileBytes file = read_drop_file_bytes(path);
  if (!file.bytes) return failure(std::move(file.error));
  return parse_door32(*file.bytes);
}

}  // namespace lumen
