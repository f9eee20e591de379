#include "common/command_interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/dos_path.h"
#include "common/files.h"

namespace lumen {
namespace {

// A screen is read in pieces of this size, as cat reads a file. The buffer is
// never cleared: a page of it is only touched once a screen needs it.
constexpr std::size_t kChunk = 1 << 17;
char g_chunk[kChunk];

void complain(std::string_view text) { show_screen_bytes(std::string(text) + "\r\n"); }

void type_file(std::string_view name) {
  const TypeSource source = open_for_type(name);
  if (source.fd < 0) {
    complain(source.complaint);
    return;
  }
  const int fd = source.fd;
  for (;;) {
    const ssize_t n = ::read(fd, g_chunk, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view bytes(g_chunk, static_cast<std::size_t>(n));
    const auto stop = bytes.find('\x1a');
    show_screen_bytes(bytes.substr(0, stop));
    if (stop != std::string_view::npos) break;
  }
  ::close(fd);
}

bool starts_with_type(std::string_view line) {
  if (line.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((line[i] | 0x20) != "type"[i]) return false;
  }
  return line.size() == 4 || line[4] == ' ';
}

}  // namespace

TypeSource open_for_type(std::string_view name, const EntryLookup& find) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const auto path = resolve_dos_path(name, find);
  if (!path) return {-1, "File not found - " + std::string(name)};
  std::string why;
  const int fd = open_regular(*path, O_RDONLY, why);
  if (fd < 0) return {-1, "Access denied", why == kNotRegular};
  return {fd, ""};
}

void run_command(std::string_view line) {
  start_screen();
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (!starts_with_type(line)) {
    complain("Bad command or file name");
    return;
  }
  line.remove_prefix(4);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) {
    complain("Required parameter missing");
    return;
  }
  type_file(line);
  flush_output();
}

}  // namespace lumen
