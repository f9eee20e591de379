#include "common/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "common/console.h"
#include "common/cursor_report.h"
#include "common/files.h"
#include "common/telnet.h"
#include "common/unused_turn.h"

namespace lumen {
namespace {

// The caller's line as the program holds it.
struct Line {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
  bool utf8 = false;
  bool input_ended = false;
  std::optional<Telnet> telnet;  // commands removed from the input
  bool escape_output = false;    // every 0xFF sent doubled: telnet data
  std::string pending;           // input read early (during the probe), not yet taken
  std::string escaped;           // room for output with its 0xFF bytes doubled
  std::string program = "lumen";
};

Line& line() {
  static Line state;
  return state;
}

// Terminal state saved at start; plain globals so the signal handlers and
// atexit can restore it.
struct termios g_saved_termios;
volatile std::sig_atomic_t g_raw_active = 0;
int g_raw_fd = 0;

void restore_terminal() noexcept {
  if (g_raw_active) {
    tcsetattr(g_raw_fd, TCSANOW, &g_saved_termios);
    g_raw_active = 0;
  }
}

// SIGINT, SIGTERM: nothing more is written; a rewrite in progress leaves
// only the old file; the signal then does what it does by default.
extern "C" void on_fatal_signal(int sig) {
  remove_unfinished_rewrites();
  give_back_unused_turn();
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// A caller who hangs up is no error: end quietly.
extern "C" void on_hangup_signal(int) {
  remove_unfinished_rewrites();
  give_back_unused_turn();
  restore_terminal();
  _exit(0);
}

// An abort (a failed check, an exception nothing caught) or a crash still
// gives the caller's terminal back before the default action (a core dump).
// The handler is reset on entry, so the signal raised again is the default.
extern "C" void on_crash_signal(int sig) {
  remove_unfinished_rewrites();
  give_back_unused_turn();
  restore_terminal();
  raise(sig);
}

// A crash from a stack overflow needs a stack of its own to run the handler.
alignas(16) char g_crash_stack[1 << 16];

void install_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_fatal_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = on_hangup_signal;
  sigaction(SIGHUP, &action, nullptr);

  stack_t crash_stack{};
  crash_stack.ss_sp = g_crash_stack;
  crash_stack.ss_size = sizeof g_crash_stack;
  sigaltstack(&crash_stack, nullptr);
  action.sa_handler = on_crash_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &action, nullptr);

  // A closed output is seen as EPIPE by the writer and treated as a hang-up.
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit makes writes fail with EFBIG, reported like a full disk,
  // instead of killing the program in the middle of a save.
  signal(SIGXFSZ, SIG_IGN);
  std::atexit(restore_terminal);
}

void set_raw_mode(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &g_saved_termios) != 0) return;
  struct termios t = g_saved_termios;
  // Raw input: keys one at a time, no echo, no line editing; Ctrl-C and
  // Ctrl-Z arrive as bytes. CR stays CR. No output processing either: a
  // screen file's bare LF must reach the caller as LF, not as CR LF; our
  // own lines end in CR LF already.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  g_raw_fd = fd;
  if (tcsetattr(fd, TCSANOW, &t) == 0) g_raw_active = 1;
}

// Writes bytes as they are, the telnet layer's own replies among them.
void write_raw(std::string_view bytes) {
  const int out = line().out;
  while (!bytes.empty()) {
    const ssize_t n = ::write(out, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A host may hand over its socket non-blocking: a slow caller is no
        // hang-up, so wait until the line takes more.
        struct pollfd fd {out, POLLOUT, 0};
        if (::poll(&fd, 1, -1) >= 0 || errno == EINTR) continue;
      }
      discard_output();
      hang_up();  // the caller's connection is gone
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads what the caller sent within `timeout_ms` (negative: for ever) and
// appends the data to `into`, telnet commands removed and answered.
Input read_line_input(std::string& into, int timeout_ms) {
  Line& c = line();
  if (c.input_ended) return Input::ended;
  struct pollfd fd {c.in, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return Input::timeout;
  if (ready > 0) {
    char bytes[4096];
    const ssize_t n = ::read(c.in, bytes, sizeof bytes);
    if (n > 0) {
      const std::string_view raw(bytes, static_cast<std::size_t>(n));
      if (!c.telnet) {
        into.append(raw);
        return Input::bytes;
      }
      TelnetInput decoded = c.telnet->feed(raw);
      if (!decoded.reply.empty()) write_raw(decoded.reply);
      if (decoded.data.empty()) return Input::timeout;  // only telnet commands came
      into.append(decoded.data);
      return Input::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::timeout;
  }
  c.input_ended = true;  // end of input, a reset connection, or EIO: the caller is gone
  return Input::ended;
}

// Asks the caller's terminal which character set it shows (see
// kCharsetProbe) and waits a moment for the answer; what the caller typed
// meanwhile is kept for the console.
bool probe_utf8() {
  Line& c = line();
  write_output(kCharsetProbe);
  const auto deadline = std::chrono::steady_clock::now() + kCharsetProbeWait;
  std::optional<CursorPosition> report;
  std::string typed;
  while (!report) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || read_line_input(typed, static_cast<int>(left)) == Input::ended) break;
    report = take_cursor_report(typed);
  }
  c.pending += typed;
  return charset_from_probe(report) == Charset::utf8;
}

// `telnet_layer` false: the bytes pass as they are, whatever the connection
// (a console under test).
void start(int in_fd, int out_fd, bool locale_utf8, const Connection& how, bool telnet_layer) {
  Line& c = line();
  c.in = in_fd;
  c.out = out_fd;
  c.input_ended = false;
  const bool socket = is_socket(in_fd);
  if (socket) {
    // Each echo goes out at once instead of waiting to fill a packet.
    const int on = 1;
    setsockopt(in_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  c.telnet.reset();
  c.escape_output = false;
  if (telnet_layer && !socket) {
    // A host in front speaks telnet to the caller; some write their own
    // telnet replies into the door's input.
    c.telnet.emplace(TelnetMode::strip_only);
  } else if (telnet_layer && how.telnet == Connection::Telnet::on) {
    c.telnet.emplace(TelnetMode::negotiating);
    c.escape_output = true;
    write_raw(c.telnet->greeting());
  }
  switch (how.charset) {
    case Connection::Charset::locale: c.utf8 = locale_utf8; break;
    case Connection::Charset::cp437: c.utf8 = false; break;
    case Connection::Charset::utf8: c.utf8 = true; break;
    case Connection::Charset::probe: c.utf8 = probe_utf8(); break;
  }
  attach_console();
}

// One line on stderr, "<program>: <part>: <part>", written without
// allocating: it may report that memory ran out.
void write_error_line(std::initializer_list<std::string_view> parts) {
  struct iovec pieces[8];
  int count = 0;
  const auto add = [&](std::string_view text) {
    pieces[count].iov_base = const_cast<char*>(text.data());
    pieces[count].iov_len = text.size();
    ++count;
  };
  add(line().program);
  for (std::string_view part : parts) {
    if (count > 5) break;
    add(": ");
    add(part);
  }
  add("\n");
  ssize_t ignored = ::writev(STDERR_FILENO, pieces, count);
  (void)ignored;
}

}  // namespace

bool locale_takes_utf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

Terminal::Terminal(const Connection& how) {
  const bool utf8 = locale_takes_utf8();
  install_handlers();
  // The caller's socket, or stdin itself when it is one.
  const int in = how.socket >= 0 ? how.socket : STDIN_FILENO;
  const int out = how.socket >= 0 || is_socket(STDIN_FILENO) ? in : STDOUT_FILENO;
  set_raw_mode(in);
  start(in, out, utf8, how, true);
}

Terminal::Terminal(int in_fd, int out_fd, bool utf8) { start(in_fd, out_fd, utf8, {}, false); }

Terminal::~Terminal() {
  flush_output();
  restore_terminal();
}

bool is_socket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool caller_takes_utf8() { return line().utf8; }

bool caller_echoes_typing() { return line().telnet && line().telnet->client_echoes(); }

Input read_input(std::string& into, int timeout_ms) {
  Line& c = line();
  if (!c.pending.empty()) {
    into += c.pending;
    c.pending.clear();
    return Input::bytes;
  }
  return read_line_input(into, timeout_ms);
}

void write_output(std::string_view bytes) {
  Line& c = line();
  if (!c.escape_output || bytes.find('\xff') == std::string_view::npos) {
    write_raw(bytes);
    return;
  }
  c.escaped.clear();
  append_telnet_data(c.escaped, bytes);
  write_raw(c.escaped);
}

void set_program_name(std::string_view name) { line().program = std::string(name); }

const std::string& program_name() { return line().program; }

void release_terminal() {
  flush_output();
  restore_terminal();
}

void end_program(int status) {
  give_back_unused_turn();  // a screen that never went out whole leaves the position as it was
  release_terminal();
  std::exit(status);
}

void hang_up() { end_program(0); }

void interrupt() {
  discard_output();
  remove_unfinished_rewrites();
  give_back_unused_turn();
  restore_terminal();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(130);
}

void end_with_error(const FileError& error) {
  release_terminal();
  write_error_line({error.file, error.reason});
  end_program(1);
}

void end_with_error(std::string_view what) {
  release_terminal();
  write_error_line({what});
  end_program(1);
}

}  // namespace lumen
