#include "board/startup.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include <cstdlib>
#include <ctime>

#include "line/console.h"
#include "line/bbsdev.h"
#include "board/command_interpreter.h"
#include "board/door_log.h"
#include "board/unused_turn.h"
#include "line/drop_file_reader.h"
#include "line/time_left.h"
#include "platform/locale.h"
#include "platform/temporaries.h"

namespace lumen {
namespace {

void write_all_to(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void usage_error(Program program, std::string_view what) {
  write_all_to(STDERR_FILENO, std::string(program_name(program)) + ": " + std::string(what) + "\n");
  std::exit(2);
}

// Whether the socket `fd` is a caller's connection: a connected stream
// socket. A listening socket, a datagram socket or one never connected is a
// host's mistake, which must not pass for a caller who hung up at once.
bool connected_stream(int fd);

bool connected_stream(int fd) {
  int type = 0;
  int listening = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  size = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening != 0) return false;
  struct sockaddr_storage peer {};
  size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &size) == 0) return true;
  // A connection the caller reset before the door started has no peer any
  // more either; its pending error tells it from one never connected, and
  // the caller who left that way has hung up.
  int pending = 0;
  size = sizeof pending;
  if (errno == ENOTCONN && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) {
    hang_up();
  }
  return false;
}

}  // namespace

void open_standard_descriptors(std::string_view program) noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open by now, so the lowest free one is `fd`.
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null == fd) continue;
    if (null >= 0) ::close(null);
    if (fd != STDERR_FILENO) {
      write_all_to(STDERR_FILENO, std::string(program) + ": /dev/null: cannot be opened\n");
    }
    _exit(1);
  }
}

Started start_program(int argc, char** argv, Program program) {
  set_error_line_name(program_name(program));
  // What every way out undoes: an unfinished rewrite leaves only the old
  // file, and a turn whose screen never went out is given back.
  at_every_way_out(remove_unfinished_rewrites);
  at_every_way_out(give_back_unused_turn);
  const OptionsResult parsed = parse_options(argc, argv, program);
  if (!parsed.error.empty()) usage_error(program, parsed.error);
  const Options& options = parsed.options;
  if (options.action == Action::help) {
    write_all_to(STDOUT_FILENO, usage(program));
    std::exit(0);
  }
  if (options.action == Action::version) {
    write_all_to(STDOUT_FILENO, version(program));
    std::exit(0);
  }

  // The caller's line: the socket named, or stdin and stdout (which may be
  // a socket too). Each descriptor is asked once whether it is a socket.
  CallerLine line;
  if (options.socket) {
    const std::string option = "--socket=" + std::to_string(*options.socket);
    if (!is_socket(*options.socket)) usage_error(program, option + ": not an open socket");
    if (!connected_stream(*options.socket)) usage_error(program, option + ": not a connected stream socket");
    line.in = line.out = *options.socket;
    line.socket = true;
  }
  // What the host says of its caller: the drop file --dropfile names (or
  // the newest in the directory it names), else the BBSDEV.DRP the host
  // names in BBSDEV_DRP (a host's extra, so one that cannot be read is left
  // out). With --socket the drop file gives all but the connection.
  std::optional<DropFile> drop;
  std::optional<BbsDevFile> bbsdev;
  DropFileRead failed_drop;
  if (options.drop_file) {
    DropFileRead read = read_drop_file(*options.drop_file, std::time(nullptr));
    drop = std::move(read.drop_file);
    bbsdev = std::move(read.bbsdev);
    if (!drop) failed_drop = std::move(read);
  } else if (const char* named = std::getenv(std::string(kBbsDevVariable).c_str()); named && *named) {
    bbsdev = read_bbsdev(named).file;
    if (bbsdev) drop = drop_file_from_bbsdev(*bbsdev, std::time(nullptr));
  }
  const std::string tail = command_tail(options.tail);
  if (options.log && program == Program::lumen3) {
    open_door_log(*options.log, program_name(program), drop ? drop->node : std::nullopt,
                  drop ? std::string_view(drop->alias) : std::string_view(), door_run_name(tail));
  }
  if (!failed_drop.error.empty()) {
    // The caller may see the line: it names the file without the server's
    // directories, and the log keeps it whole.
    std::string_view file = failed_drop.path;
    while (file.size() > 1 && file.back() == '/') file.remove_suffix(1);
    const auto slash = file.rfind('/');
    if (slash != std::string_view::npos && slash + 1 < file.size()) file.remove_prefix(slash + 1);
    end_with_error(printable_text(file) + ": " + failed_drop.error,
                   printable_text(failed_drop.path) + ": " + failed_drop.error);
  }
  // Type 2 with a socket handle: the caller's socket. Anything else (a local
  // or serial line, a handle of -1, one that is no connected stream socket)
  // means the host put the caller on stdin and stdout.
  if (!options.socket && drop && drop->comm_type == 2 && is_socket(drop->handle) && connected_stream(drop->handle)) {
    line.in = line.out = drop->handle;
    line.socket = true;
  }
  if (!line.socket && is_socket(STDIN_FILENO)) {
    line.in = line.out = STDIN_FILENO;
    line.socket = true;
  }
  // On a socket the door is the caller's telnet server unless --telnet=off
  // says a host in between decodes it; behind a pty or a pipe a host is
  // always in between, and telnet commands in the input are only removed.
  if (!line.socket) {
    line.telnet = TelnetMode::strip_only;
  } else if (options.telnet != false) {
    line.telnet = TelnetMode::negotiating;
  }
  // What each fact is when two say it: --size and --charset over the rest;
  // then what the terminal answers (asked with --charset=auto; the size only
  // when nothing else told it); then the host's live word (NAWS, the pty's
  // size, taken by the terminal); then BBSDEV.DRP, written once at logon;
  // then the locale for the character set.
  const bool locale_utf8 = locale_takes_utf8();
  const std::optional<Charset> dropped = bbsdev ? bbsdev->charset : std::nullopt;
  line.charset = options.charset.value_or(dropped.value_or(locale_utf8 ? Charset::utf8 : Charset::cp437));
  line.ask_terminal = options.ask_terminal;
  if (drop && (drop->columns || drop->rows)) {
    // A drop file that gives only the rows (DOOR.SYS) leaves the art's 80 columns.
    line.size = TerminalSize{drop->columns.value_or(80), drop->rows.value_or(25)};
  }
  if (bbsdev && !bbsdev->cterm_revision.empty()) line.kind = TerminalKind::cterm;
  line.ansi = options.ansi.value_or(drop && drop->ansi ? *drop->ansi : true);
  if (options.size) {
    line.size = options.size;
    line.size_given = true;
  }

  // The caller's time counts from the door's start: --time-left, else the
  // drop file's.
  if (program == Program::lumen3) {
    if (options.time_left) {
      set_time_left(*options.time_left);
    } else if (drop && drop->time_left) {
      set_time_left(*drop->time_left);
    }
  }

  start_terminal(line);
  attach_console(caller_line());
  if (options.idle) set_idle_limit(*options.idle);
  if (options.baud) set_modem_speed(*options.baud);
  if (time_is_up()) time_up();  // no time left at all: no screen
  // LUMEN-3 draws each screen for its caller unless told to send it as it
  // is; LUMSETUP shows none.
  Started started{tail, {}};
  if (program == Program::lumen3) {
    ScreenOptions& screens = started.screens;
    screens.fit = options.fit && !options.art_as_is;
    screens.ice = !options.art_as_is;
    screens.utf8_art = !options.art_as_is;
    screens.fonts = !options.art_as_is;
    screens.dos_colours = !options.art_as_is;
    screens.page = options.page;
  }
  return started;
}

}  // namespace lumen
