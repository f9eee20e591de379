#include "board/door_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "board/data_files.h"
#include "line/ways_out.h"
#include "platform/files.h"
#include "platform/options.h"

namespace lumen {
namespace {

// The line as it stands so far, in storage set aside: the ending note, which
// signal handlers call, only adds the end and writes it.
constexpr std::size_t kLineRoom = 8192;
// What is kept free for the end: the error line, quoted.
constexpr std::size_t kEndRoom = 2048;

struct DoorLog {
  int fd = -1;
  char line[kLineRoom];
  std::size_t used = 0;
  std::size_t screens = 0;    // how many were logged
  bool screens_cut = false;   // the room ran out: "..." stands for the rest
  const char* name = "";      // the log's file name, for a failed write
  std::string name_held;
  std::string program;
};

DoorLog g_log;

void add(std::string_view text) {
  const std::size_t take = std::min(text.size(), kLineRoom - g_log.used);
  std::memcpy(g_log.line + g_log.used, text.data(), take);
  g_log.used += take;
}

bool bare(std::string_view value) {
  if (value.empty() || value == "-") return false;  // "-" stands for no value
  for (const char c : value) {
    if (c == ' ' || c == ',' || c == '"' || c == '\\' || c == '=') return false;
  }
  return true;
}

void write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string_view write_reason(int error) noexcept {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EFBIG: return "file too large";
    case EIO: return "device I/O error";
    default: return "cannot be written";
  }
}

// The ending note: the end is added and the whole line written at once.
// Async-signal-safe: the storage is set aside, and only write(2) is called.
void write_the_line(Ending why, std::string_view detail) noexcept {
  if (g_log.fd < 0) return;
  static char line[kLineRoom + kEndRoom + 16];
  std::size_t used = 0;
  const auto put = [&](std::string_view text) {
    const std::size_t take = std::min(text.size(), sizeof line - 1 - used);
    std::memcpy(line + used, text.data(), take);
    used += take;
  };
  put({g_log.line, g_log.used});
  if (g_log.screens == 0) put("-");
  if (g_log.screens_cut) put(",...");
  put(" end=");
  switch (why) {
    case Ending::done: put("Enter"); break;
    case Ending::quit: put("Q"); break;
    case Ending::hang_up: put("hang-up"); break;
    case Ending::idle: put("idle"); break;
    case Ending::time_up: put("time-up"); break;
    case Ending::ctrl_c: put("Ctrl-C"); break;
    case Ending::signal:
      put(detail.empty() ? "signal" : detail);
      break;
    case Ending::error: {
      // Quoted as door_log_value quotes, control bytes written \xNN.
      static constexpr char kHex[] = "0123456789ABCDEF";
      put("\"");
      for (const char c : detail.substr(0, kEndRoom / 4)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          const char pair[2] = {'\\', c};
          put({pair, 2});
        } else if (b < 0x20 || b == 0x7F) {
          const char escaped[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
          put({escaped, 4});
        } else {
          put({&c, 1});
        }
      }
      put("\"");
      break;
    }
  }
  line[used++] = '\n';
  const ssize_t n = ::write(g_log.fd, line, used);
  if (n != static_cast<ssize_t>(used)) {
    const int error = n < 0 ? errno : ENOSPC;
    write_all(STDERR_FILENO, g_log.program);
    write_all(STDERR_FILENO, ": ");
    write_all(STDERR_FILENO, g_log.name);
    write_all(STDERR_FILENO, ": ");
    write_all(STDERR_FILENO, write_reason(error));
    write_all(STDERR_FILENO, "; this run is not logged\n");
  }
  ::close(g_log.fd);
  g_log.fd = -1;
}

// The owner and permission bits a new log takes: LAST.RAN's, else the
// board directory's (without its search bits).
bool board_owner(struct stat& st) {
  if (const auto last_ran = find_entry("", data_file::last_ran)) {
    if (::stat(last_ran->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return ::stat(".", &st) == 0;
}

// The log opened for appending, created as open_door_log says; -1 and
// `why` when it cannot be.
int open_for_appending(const std::string& path, std::string& why) {
  int fd = open_regular(path, O_WRONLY | O_APPEND, why);
  if (fd >= 0 || why != "file not found") return fd;
  struct stat owner {};
  const mode_t mode = board_owner(owner) ? owner.st_mode & 0666 : 0644;
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
  if (fd >= 0) {
    // Made by root, it still belongs to the board's owner, and the umask
    // must not take away what the board's files allow.
    if (::fchown(fd, owner.st_uid, owner.st_gid) != 0) {
      // Not permitted: the file belongs to whoever runs the door.
    }
    if (::fchmod(fd, mode) != 0) {
      // Kept with the umask's bits.
    }
    why.clear();
    return fd;
  }
  if (errno == EEXIST) return open_regular(path, O_WRONLY | O_APPEND, why);  // another node made it a moment ago
  why = error_reason(errno);
  return -1;
}

}  // namespace

std::string_view door_run_name(std::string_view tail) {
  if (tail == "/A" || tail == "/a") return "/A";
  if (tail == "/R" || tail == "/r") return "/R";
  if (tail == "/D" || tail == "/d") return "/D";
  return "logon";
}

std::string door_log_value(std::string_view value) {
  const std::string text = printable_text(value);
  if (bare(text)) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void open_door_log(const std::string& path, std::string_view program, std::optional<int> node,
                   std::string_view alias, std::string_view run) {
  g_log.program = std::string(program);
  const auto slash = path.rfind('/');
  g_log.name_held = printable_text(slash == std::string::npos ? path : path.substr(slash + 1));
  g_log.name = g_log.name_held.c_str();
  std::string why;
  const int fd = open_for_appending(path, why);
  if (fd < 0) {
    write_all(STDERR_FILENO, g_log.program + ": " + g_log.name_held + ": " + why + "; this run is not logged\n");
    return;
  }
  char when[32];
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  const std::size_t length = std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  g_log.used = 0;
  g_log.screens = 0;
  g_log.screens_cut = false;
  add({when, length});
  add(" node=");
  add(node ? std::to_string(*node) : "-");
  add(" alias=");
  add(alias.empty() ? "-" : door_log_value(alias));
  add(" run=");
  add(run);
  add(" screens=");
  g_log.fd = fd;
  set_ending_note(write_the_line);
}

void log_screen(std::string_view name, std::string_view complaint) {
  if (g_log.fd < 0 || g_log.screens_cut) return;
  const auto last = name.find_last_of("\\/");
  std::string shown(last == std::string_view::npos ? name : name.substr(last + 1));
  if (complaint.starts_with("File not found")) shown += " (not found)";
  if (complaint.starts_with("Access denied")) shown += " (access denied)";
  const std::string item = (g_log.screens > 0 ? "," : "") + door_log_value(shown);
  if (g_log.used + item.size() + 8 > kLineRoom) {
    g_log.screens_cut = true;
    return;
  }
  add(item);
  ++g_log.screens;
}

std::optional<DoorLogLine> parse_door_log_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  DoorLogLine parsed;
  if (line.size() < 20 || line[4] != '-' || line[10] != ' ' || line[13] != ':') return std::nullopt;
  parsed.when = std::string(line.substr(0, 19));
  std::size_t at = 19;
  bool seen_end = false;
  while (at < line.size()) {
    if (line[at] != ' ') return std::nullopt;
    ++at;
    const std::size_t equals = line.find('=', at);
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(at, equals - at);
    at = equals + 1;
    // The value: quoted and bare pieces up to a blank outside quotes; for
    // screens=, commas outside quotes part its items.
    std::vector<std::string> items(1);
    bool quoted_any = false;
    while (at < line.size() && line[at] != ' ') {
      if (line[at] == '"') {
        quoted_any = true;
        ++at;
        while (at < line.size() && line[at] != '"') {
          if (line[at] == '\\' && at + 1 < line.size()) ++at;
          items.back() += line[at++];
        }
        if (at == line.size()) return std::nullopt;
        ++at;
      } else if (line[at] == ',' && key == "screens") {
        items.emplace_back();
        ++at;
      } else {
        items.back() += line[at++];
      }
    }
    const std::string value = items.front();
    const bool none = !quoted_any && items.size() == 1 && value == "-";
    if (key == "node") {
      parsed.node = none ? "" : value;
    } else if (key == "alias") {
      parsed.alias = none ? "" : value;
    } else if (key == "run") {
      parsed.run = value;
    } else if (key == "screens") {
      if (!none) parsed.screens = std::move(items);
    } else if (key == "end") {
      parsed.end = value;
      seen_end = true;
    }
  }
  if (!seen_end || parsed.run.empty()) return std::nullopt;
  return parsed;
}

}  // namespace lumen
