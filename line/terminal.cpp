#include "line/terminal.h"

#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "line/cursor_report.h"
#include "line/keys.h"
#include "line/telnet.h"
#include "line/terminal_answers.h"
#include "line/ways_out.h"
#include "platform/wait_timer.h"

namespace lumen {
namespace {

// The caller's line and what the terminal keeps about it.
struct LineState {
  CallerLine line;
  bool input_ended = false;
  std::optional<Telnet> telnet;  // commands removed from the input
  std::string pending;           // input read early (during the probe), not yet taken
  std::string escaped;           // room for output with its 0xFF bytes doubled
  // The end of the input is the caller going (a socket, a terminal), not a
  // host that hands no input (a pipe, a file, /dev/null).
  bool end_is_hang_up = false;
  std::string error_name = "lumen";
  std::chrono::steady_clock::time_point last_read{};  // when the caller's last bytes came
  // A line that takes no byte for this long is taken for gone (zero: a full
  // line is waited for without end).
  std::chrono::milliseconds stall_limit{0};
};

LineState& state() {
  static LineState held;
  return held;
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

// While a write to a pty or a pipe may wait on a full line, a timer's signal
// interrupts it every tick, so that the wait can be given up: such a write
// blocks in the kernel, where no poll(2) timeout reaches it. A socket is
// written with MSG_DONTWAIT and waited for in poll(2) instead.
constexpr std::chrono::milliseconds kStallTick{100};

// Writes bytes as they are, the telnet layer's own replies among them. A
// connection that is gone, or with a stall limit a line that took nothing
// for that long, is a hang-up.
void write_raw(std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  const LineState& c = state();
  const int out = c.line.out;
  const auto limit = c.stall_limit;
  const bool bounded = limit.count() > 0;
  const bool ticking = bounded && !c.line.socket && tick_waits(kStallTick);
  auto last_taken = Clock::now();
  const auto gone = [ticking] {
    if (ticking) stop_ticking_waits();
    line_gone();
  };
  while (!bytes.empty()) {
    const ssize_t n = bounded && c.line.socket ? ::send(out, bytes.data(), bytes.size(), MSG_DONTWAIT)
                                              : ::write(out, bytes.data(), bytes.size());
    if (n < 0) {
      if (bounded && Clock::now() - last_taken >= limit) gone();  // the caller stopped reading
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A host may hand over its socket non-blocking: a slow caller is no
        // hang-up, so wait until the line takes more.
        int timeout = -1;
        if (bounded) {
          timeout = static_cast<int>(
              std::chrono::ceil<std::chrono::milliseconds>(last_taken + limit - Clock::now()).count());
        }
        struct pollfd fd {out, POLLOUT, 0};
        if (::poll(&fd, 1, std::max(timeout, bounded ? 0 : -1)) >= 0 || errno == EINTR) continue;
      }
      gone();  // the caller's connection is gone
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    last_taken = Clock::now();
  }
  if (ticking) stop_ticking_waits();
}

// A wait as poll(2) takes it: -1 for ever, else whole milliseconds up to a
// day (longer waits are cut there and come back as a timeout).
int poll_timeout(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return -1;
  return static_cast<int>(std::clamp<long long>(timeout->count(), 0, 24 * 60 * 60 * 1000));
}

// Reads what the caller sent within `timeout_ms` (negative: for ever) and
// appends the data to `into`, telnet commands removed and answered; a window
// size the client reports goes into the line. Behind a host, a command left
// unfinished by a read that took all there was, or after the escape
// timeout, was typed and comes as data.
Input read_line_input(std::string& into, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  LineState& c = state();
  if (c.input_ended) return Input::ended;
  const bool held = c.telnet && c.telnet->incomplete();
  if (held) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.last_read + escape_timeout - Clock::now());
    const int bound = static_cast<int>(std::max<long long>(0, left.count()));
    timeout_ms = timeout_ms < 0 ? bound : std::min(timeout_ms, bound);
  }
  struct pollfd fd {c.line.in, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) {
    if (!held) return Input::timeout;
    const TelnetInput typed = c.telnet->elapse(Clock::now() - c.last_read);
    into.append(typed.data);
    return typed.data.empty() ? Input::timeout : Input::bytes;
  }
  if (ready > 0) {
    char bytes[4096];
    const ssize_t n = ::read(c.line.in, bytes, sizeof bytes);
    if (n > 0) {
      c.last_read = Clock::now();
      const std::string_view raw(bytes, static_cast<std::size_t>(n));
      if (!c.telnet) {
        into.append(raw);
        return Input::bytes;
      }
      TelnetInput decoded = c.telnet->feed(raw);
      // A read that took less than it could took all the sender wrote: a
      // command a host writes arrives whole, so one left unfinished was typed.
      if (static_cast<std::size_t>(n) < sizeof bytes) decoded.data += c.telnet->end_of_write().data;
      if (!decoded.reply.empty()) write_raw(decoded.reply);
      if (decoded.window && decoded.window->columns > 0 && !c.line.size_given) c.line.size = *decoded.window;
      if (decoded.data.empty()) return Input::timeout;  // only telnet commands came
      into.append(decoded.data);
      return Input::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::timeout;
  }
  c.input_ended = true;  // end of input, a reset connection, or EIO: the caller is gone
  if (held) {
    // What the caller typed last is still theirs.
    const TelnetInput typed = c.telnet->elapse(escape_timeout);
    into.append(typed.data);
    if (!typed.data.empty()) return Input::bytes;
  }
  return Input::ended;
}

// Asks the caller's terminal, in one round trip, which character set it
// shows (see kCharsetProbe), its size when nothing told it yet (kSizeProbe)
// and its kind (CSI c), and waits a moment for the answers; nothing of it
// stays on the screen. What the caller typed meanwhile is kept for the
// console, as much as the key decoder keeps: past that only a Ctrl-C is
// kept, and the answers are still looked for.
void probe_terminal() {
  LineState& c = state();
  const bool size_asked = !c.line.size;
  std::string ask(kCharsetProbe);
  if (size_asked) ask += kSizeProbe;
  ask += kDeviceAttributesQuery;
  write_output(ask);
  const auto deadline = std::chrono::steady_clock::now() + kCharsetProbeWait;
  ProbeAnswers answers;
  std::string typed;
  std::string past;  // the last bytes past the bound, as many as an answer needs
  constexpr std::size_t kLongestAnswer = 128;
  bool ctrl_c_past = false;
  while (!probe_answered(answers, size_asked)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    std::string& into = typed.size() < kTypeAhead ? typed : past;
    if (left <= 0 || read_line_input(into, static_cast<int>(left)) == Input::ended) break;
    take_probe_answers(into, size_asked, answers);
    if (typed.size() > kTypeAhead) {
      past.append(typed, kTypeAhead);
      typed.resize(kTypeAhead);
    }
    ctrl_c_past = ctrl_c_past || past.find('\x03') != std::string::npos;
    if (past.size() > kLongestAnswer) past.erase(0, past.size() - kLongestAnswer);
  }
  c.pending += typed;
  if (ctrl_c_past) c.pending += '\x03';
  c.line.charset = charset_from_probe(answers.charset_report);
  if (answers.size && !c.line.size_given) c.line.size = answers.size;
  if (answers.attributes) c.line.kind = answers.attributes->kind;
}

// How long a caller's telnet client is given to answer the door's DO NAWS
// before the first screen: a client answers within a round trip, and one
// that never will (a raw TCP client) costs a logon no more than this.
constexpr std::chrono::milliseconds kWindowWait{250};

// Waits for the client's answer to DO NAWS, and when it agrees for the
// window it reports, so that the first screen is drawn for that window.
// What the caller typed meanwhile is kept for the console.
void wait_for_window() {
  LineState& c = state();
  const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
  std::string typed;
  while (!(c.telnet->answered(telnet::naws) && (c.line.size || !c.telnet->remote_enabled(telnet::naws))) &&
         typed.size() < kTypeAhead) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || read_line_input(typed, static_cast<int>(left)) == Input::ended) break;
  }
  c.pending += typed;
}

// The pty's window size, when the host set one.
std::optional<TerminalSize> pty_size(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

// SIGWINCH: the pty's window changed; read again before the next screen.
volatile std::sig_atomic_t g_window_changed = 0;
extern "C" void on_window_change(int) { g_window_changed = 1; }

void start(const CallerLine& line) {
  LineState& c = state();
  c.line = line;
  c.input_ended = false;
  c.pending.clear();
  c.end_is_hang_up = line.socket || is_socket(line.in) || isatty(line.in);
  if (line.socket) {
    // Each echo goes out at once instead of waiting to fill a packet.
    const int on = 1;
    setsockopt(line.in, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  c.telnet.reset();
  if (line.telnet) {
    c.telnet.emplace(*line.telnet);
    write_raw(c.telnet->greeting());  // nothing when a host is in front
  }
  if (line.telnet == TelnetMode::negotiating && !line.size_given) wait_for_window();
  if (line.ask_terminal) probe_terminal();
}

}  // namespace

void start_terminal(const CallerLine& line) {
  install_way_out_handlers();
  set_terminal_restore(restore_terminal);
  set_raw_mode(line.in);
  CallerLine on_pty = line;
  if (!line.socket && isatty(line.in)) {
    // A host that knows its caller's window sets the pty's size to it (and
    // a plain telnetd to the client's NAWS), and changes it with SIGWINCH.
    if (!line.size_given) {
      if (const auto size = pty_size(line.in)) on_pty.size = size;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_window_change;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
  }
  start(on_pty);
}

void attach_terminal(const CallerLine& line) { start(line); }

void attach_terminal(int in_fd, int out_fd, Charset charset) {
  CallerLine line;
  line.in = in_fd;
  line.out = out_fd;
  line.charset = charset;
  start(line);
}

const CallerLine& caller_line() {
  LineState& c = state();
  if (g_window_changed) {
    g_window_changed = 0;
    if (!c.line.size_given) {
      if (const auto size = pty_size(c.line.in)) c.line.size = size;
    }
  }
  return c.line;
}

bool is_socket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool caller_echoes_typing() { return state().telnet && state().telnet->client_echoes(); }

bool input_end_is_hang_up() { return state().end_is_hang_up; }

Input read_input(std::string& into, std::optional<std::chrono::milliseconds> timeout) {
  LineState& c = state();
  if (!c.pending.empty()) {
    into += c.pending;
    c.pending.clear();
    return Input::bytes;
  }
  return read_line_input(into, poll_timeout(timeout));
}

void write_output(std::string_view bytes) {
  LineState& c = state();
  if (c.line.telnet != TelnetMode::negotiating || bytes.find('\xff') == std::string_view::npos) {
    write_raw(bytes);
    return;
  }
  c.escaped.clear();
  append_telnet_data(c.escaped, bytes);
  write_raw(c.escaped);
}

void set_stall_limit(std::chrono::milliseconds limit) { state().stall_limit = limit; }

}  // namespace lumen
