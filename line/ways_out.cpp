#include "line/ways_out.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/file_error.h"

namespace lumen {
namespace {

// Plain storage, so that the signal handlers read it without allocating.
constexpr int kMostCleanups = 8;
Cleanup g_cleanups[kMostCleanups] = {};
volatile std::sig_atomic_t g_cleanup_count = 0;
Cleanup g_restore = nullptr;
void (*g_send_pending)() = nullptr;
void (*g_drop_pending)() = nullptr;
std::string g_error_name = "lumen";
int g_farewell_fd = -1;
std::string_view g_farewell;
volatile std::sig_atomic_t g_farewell_said = 0;

void say_farewell() noexcept {
  if (g_farewell_said || g_farewell_fd < 0 || g_farewell.empty()) return;
  g_farewell_said = 1;
  struct pollfd fd {g_farewell_fd, POLLOUT, 0};
  if (::poll(&fd, 1, 0) != 1 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) || !(fd.revents & POLLOUT)) return;
  ssize_t ignored = ::write(g_farewell_fd, g_farewell.data(), g_farewell.size());
  (void)ignored;
}

EndingNote g_ending_note = nullptr;
volatile std::sig_atomic_t g_ending_noted = 0;

// Tells the ending note how the program ends, the first time only.
void note_ending(Ending why, std::string_view detail = {}) noexcept {
  if (g_ending_noted) return;
  g_ending_noted = 1;
  if (g_ending_note) g_ending_note(why, detail);
}

// The name of a signal that ends the program, for the ending note.
std::string_view signal_name(int sig) noexcept {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGQUIT: return "SIGQUIT";
    case SIGXCPU: return "SIGXCPU";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGIO: return "SIGIO";
    case SIGPWR: return "SIGPWR";
    case SIGSTKFLT: return "SIGSTKFLT";
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "a real-time signal";
  }
}

void run_cleanups() noexcept {
  for (int i = 0; i < g_cleanup_count; ++i) g_cleanups[i]();
}

void restore_terminal() noexcept {
  if (g_restore) g_restore();
}

// SIGINT, SIGTERM and every other signal whose default action ends the
// program: nothing more is written; a rewrite in progress leaves only the
// old file; the signal then does what it does by default.
extern "C" void on_fatal_signal(int sig) {
  note_ending(Ending::signal, signal_name(sig));
  run_cleanups();
  say_farewell();
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Every way out through exit(): an error line, the end of the program, and
// an exit() before the terminal is started.
void on_exit() noexcept {
  note_ending(Ending::done);
  run_cleanups();
  say_farewell();
  restore_terminal();
}

// A caller who hangs up is no error: end quietly.
extern "C" void on_hangup_signal(int) {
  g_farewell_said = 1;  // nobody is there to read it
  note_ending(Ending::hang_up);
  run_cleanups();
  restore_terminal();
  _exit(0);
}

// An abort (a failed check, an exception nothing caught) or a crash still
// gives the caller's terminal back before the default action (a core dump).
// The handler is reset on entry, so the signal raised again is the default.
extern "C" void on_crash_signal(int sig) {
  note_ending(Ending::signal, signal_name(sig));
  run_cleanups();
  say_farewell();
  restore_terminal();
  raise(sig);
}

// A crash from a stack overflow needs a stack of its own to run the handler.
alignas(16) char g_crash_stack[1 << 16];

// "<program>: <part>: <part>" put together in storage set aside, without
// allocating (it may report that memory ran out); cut at its size.
std::string_view error_line(std::initializer_list<std::string_view> parts) {
  static char line[2048];
  std::size_t used = 0;
  const auto add = [&](std::string_view text) {
    const std::size_t take = std::min(text.size(), sizeof line - used);
    std::memcpy(line + used, text.data(), take);
    used += take;
  };
  add(g_error_name);
  for (std::string_view part : parts) {
    add(": ");
    add(part);
  }
  return {line, used};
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
  add(g_error_name);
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

void at_every_way_out(Cleanup cleanup) {
  for (int i = 0; i < g_cleanup_count; ++i) {
    if (g_cleanups[i] == cleanup) return;
  }
  if (g_cleanup_count == kMostCleanups) return;
  g_cleanups[g_cleanup_count] = cleanup;
  g_cleanup_count = g_cleanup_count + 1;  // only once the slot is filled
}

void set_terminal_restore(Cleanup restore) { g_restore = restore; }

void set_ending_note(EndingNote note) { g_ending_note = note; }

void set_pending_output(void (*send)(), void (*drop)()) {
  g_send_pending = send;
  g_drop_pending = drop;
}

void set_farewell(int fd, std::string_view bytes) {
  g_farewell_fd = fd;
  g_farewell = bytes;
  g_farewell_said = 0;
}

void install_way_out_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_fatal_signal;
  // SIGXCPU is a host's CPU limit.
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                  SIGPWR, SIGSTKFLT}) {
    sigaction(sig, &action, nullptr);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
  action.sa_handler = on_hangup_signal;
  sigaction(SIGHUP, &action, nullptr);

  stack_t crash_stack{};
  crash_stack.ss_sp = g_crash_stack;
  crash_stack.ss_size = sizeof g_crash_stack;
  sigaltstack(&crash_stack, nullptr);
  action.sa_handler = on_crash_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigaction(sig, &action, nullptr);

  // A closed output is seen as EPIPE by the writer and treated as a hang-up.
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit makes writes fail with EFBIG, reported like a full disk,
  // instead of killing the program in the middle of a save. (Ignored rather
  // than handled: the save goes on to its error line.)
  signal(SIGXFSZ, SIG_IGN);
  std::atexit(on_exit);
}

void set_error_line_name(std::string_view name) { g_error_name = std::string(name); }

void release_terminal() {
  if (g_send_pending) g_send_pending();
  say_farewell();
  restore_terminal();
}

void end_program(int status) { end_program(status, Ending::done); }

void end_program(int status, Ending why) {
  note_ending(why);
  run_cleanups();  // a screen that never went out whole leaves the position as it was
  release_terminal();
  std::exit(status);
}

void hang_up() { end_program(0, Ending::hang_up); }

void idle_out() { end_program(0, Ending::idle); }

void line_gone() {
  if (g_drop_pending) g_drop_pending();  // nobody is there to read it
  g_farewell_said = 1;
  end_program(0, Ending::hang_up);
}

void interrupt() {
  note_ending(Ending::ctrl_c);
  if (g_drop_pending) g_drop_pending();
  say_farewell();
  run_cleanups();
  restore_terminal();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(130);
}

void end_with_error(const FileError& error) {
  note_ending(Ending::error, error_line({error.file, error.reason}));
  release_terminal();
  write_error_line({error.file, error.reason});
  end_program(1);
}

void end_with_error(std::string_view what) { end_with_error(what, what); }

void end_with_error(std::string_view shown, std::string_view whole) {
  note_ending(Ending::error, error_line({whole}));
  release_terminal();
  write_error_line({shown});
  end_program(1);
}

}  // namespace lumen
