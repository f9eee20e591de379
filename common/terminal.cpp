#include "common/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/console.h"
#include "common/files.h"

namespace lumen {
namespace {

struct Connection {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
  bool utf8 = false;
  bool input_ended = false;
  std::string program = "lumen";
};

Connection& connection() {
  static Connection state;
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
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// A caller who hangs up is no error: end quietly.
extern "C" void on_hangup_signal(int) {
  remove_unfinished_rewrites();
  restore_terminal();
  _exit(0);
}

// An abort (a failed check, an exception nothing caught) or a crash still
// gives the caller's terminal back before the default action (a core dump).
// The handler is reset on entry, so the signal raised again is the default.
extern "C" void on_crash_signal(int sig) {
  remove_unfinished_rewrites();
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

void start(int in_fd, int out_fd, bool utf8, bool raw) {
  Connection& c = connection();
  c.in = in_fd;
  c.out = out_fd;
  c.utf8 = utf8;
  c.input_ended = false;
  attach_console();
  if (raw && isatty(in_fd) && tcgetattr(in_fd, &g_saved_termios) == 0) {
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
    g_raw_fd = in_fd;
    if (tcsetattr(in_fd, TCSANOW, &t) == 0) g_raw_active = 1;
  }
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
  add(connection().program);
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

Terminal::Terminal() {
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  install_handlers();
  start(STDIN_FILENO, STDOUT_FILENO, utf8, true);
}

Terminal::Terminal(int in_fd, int out_fd, bool utf8) { start(in_fd, out_fd, utf8, false); }

Terminal::~Terminal() {
  flush_output();
  restore_terminal();
}

bool caller_takes_utf8() { return connection().utf8; }

Input read_input(std::string& into, int timeout_ms) {
  Connection& c = connection();
  if (c.input_ended) return Input::ended;
  struct pollfd fd {c.in, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return Input::timeout;
  if (ready > 0) {
    char bytes[4096];
    const ssize_t n = ::read(c.in, bytes, sizeof bytes);
    if (n > 0) {
      into.append(bytes, static_cast<std::size_t>(n));
      return Input::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::timeout;
  }
  c.input_ended = true;  // end of input, or EIO: the caller is gone
  return Input::ended;
}

void write_output(std::string_view bytes) {
  const int out = connection().out;
  while (!bytes.empty()) {
    const ssize_t n = ::write(out, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      discard_output();
      hang_up();  // the caller's connection is gone
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void set_program_name(std::string_view name) { connection().program = std::string(name); }

const std::string& program_name() { return connection().program; }

void release_terminal() {
  flush_output();
  restore_terminal();
}

void end_program(int status) {
  release_terminal();
  std::exit(status);
}

void hang_up() { end_program(0); }

void interrupt() {
  discard_output();
  remove_unfinished_rewrites();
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
