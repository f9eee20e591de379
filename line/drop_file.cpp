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
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

DropFileResult failure(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

DropFileResult parse_door32(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));  // DOS end-of-file mark
  DropFile file;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", at);
    file.lines.emplace_back(trimmed(bytes.substr(at, end - at)));
    if (end == std::string_view::npos) break;
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  if (file.lines.size() < 2) return failure("fewer than 2 lines");
  const auto type = whole_number(file.lines[0]);
  if (!type) return failure("line 1 is not a comm type");
  const auto handle = whole_number(file.lines[1]);
  if (!handle) return failure("line 2 is not a handle");
  file.comm_type = *type;
  file.handle = *handle;
  return {std::move(file), {}};
}

DropFileBytes read_drop_file_bytes(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                           : std::string_view(path).substr(slash + 1);
  const std::optional<std::string> found = name.empty() ? std::optional(path) : find_entry(dir, name);
  if (!found) return {std::nullopt, "file not found"};

  std::string why;
  const int fd = open_regular(*found, O_RDONLY, why);
  if (fd < 0) return {std::nullopt, why};
  std::string bytes;
  char buffer[4096];
  while (bytes.size() <= kMaxDropFileSize) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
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
