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
  std::string pending;           // input read early (during the probe, or a write), not yet taken
  std::string escaped;           // room for output with its 0xFF bytes doubled
  // Telnet replies to commands read while output waited for room: sent once
  // the bytes being written have gone, never in the middle of them.
  std::string deferred_reply;
  // The end of the input is the caller going (a socket, a terminal), not a
  // host that hands no input (a pipe, a file, /dev/null).
  bool end_is_hang_up = false;
  // A write to the output may wait for the caller to take bytes (a pty or a
  // pipe, written with a blocking write()).
  bool out_may_block = false;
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
// interrupts it every tick, so that the wait can be given up and the input
// looked at: such a write blocks in the kernel, where no poll(2) timeout
// reaches it. A socket is written with MSG_DONTWAIT and waited for in
// poll(2) instead, the input beside it.
constexpr std::chrono::milliseconds kStallTick{100};

// While output waits for room: what the caller sent meanwhile is read, so
// that a Ctrl-C or a hang-up is acted on at once rather than once the line
// has taken the rest. Ctrl-C (IAC IP on telnet) ends the program as it would
// at a prompt; the end of the input on a socket or a terminal is a hang-up;
// other typing is kept for the console, up to the typed-ahead bound. One
// read at most, so a flood cannot hold the output up.
void take_input_while_writing() {
  LineState& c = state();
  if (c.input_ended) return;
  struct pollfd fd {c.line.in, POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0) return;
  char bytes[4096];
  const ssize_t n = ::read(c.line.in, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    c.input_ended = true;
    if (c.end_is_hang_up) line_gone();
    return;  // no input from this host: the output goes on
  }
  c.last_read = std::chrono::steady_clock::now();
  std::string data;
  if (!c.telnet) {
    data.assign(bytes, static_cast<std::size_t>(n));
  } else {
    TelnetInput decoded = c.telnet->feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    if (static_cast<std::size_t>(n) < sizeof bytes) decoded.data += c.telnet->end_of_write().data;
    c.deferred_reply += decoded.reply;
    if (decoded.window && decoded.window->columns > 0 && !c.line.size_given) c.line.size = *decoded.window;
    data = std::move(decoded.data);
  }
  if (data.find('\x03') != std::string::npos) interrupt();
  const std::size_t room = c.pending.size() < kTypeAhead ? kTypeAhead - c.pending.size() : 0;
  c.pending.append(data, 0, std::min(room, data.size()));
}

// Writes bytes as they are, the telnet layer's own replies among them. A
// connection that is gone, or with a stall limit a line that took nothing
// for that long, is a hang-up. With `watch_input`, the caller's input is
// read while the line is full (see take_input_while_writing).
void write_raw(std::string_view bytes, bool watch_input = false) {
  using Clock = std::chrono::steady_clock;
  LineState& c = state();
  const int out = c.line.out;
  const auto limit = c.stall_limit;
  const bool bounded = limit.count() > 0;
  const bool ticking = c.out_may_block && (bounded || watch_input) && tick_waits(kStallTick);
  auto last_taken = Clock::now();
  const auto gone = [ticking] {
    if (ticking) stop_ticking_waits();
    line_gone();
  };
  while (!bytes.empty()) {
    const ssize_t n = c.line.socket ? ::send(out, bytes.data(), bytes.size(), MSG_DONTWAIT)
                                    : ::write(out, bytes.data(), bytes.size());
    if (n < 0) {
      const int error = errno;
      if (bounded && Clock::now() - last_taken >= limit) gone();  // the caller stopped reading
      if (error == EINTR) {
        if (watch_input) take_input_while_writing();
        continue;
      }
      if (error == EAGAIN || error == EWOULDBLOCK) {
        // The line is full (a slow caller is no hang-up, and a host may
        // hand over its socket non-blocking): wait until it takes more.
        int timeout = -1;
        if (bounded) {
          timeout = std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                                     last_taken + limit - Clock::now())
                                                     .count()));
        }
        struct pollfd fds[2] = {{out, POLLOUT, 0}, {c.line.in, POLLIN, 0}};
        nfds_t count = 1;
        if (watch_input && !c.input_ended) {
          if (c.line.in == out) {
            fds[0].events |= POLLIN;
          } else {
            count = 2;
          }
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready > 0 && watch_input && !c.input_ended &&
            ((count == 2 && fds[1].revents != 0) || (count == 1 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))))) {
          take_input_while_writing();
        }
        if (ready >= 0 || errno == EINTR) continue;
      }
      gone();  // the caller's connection is gone
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    last_taken = Clock::now();
    // A blocking write cut short by a tick: the line is full.
    if (watch_input && ticking && !bytes.empty()) take_input_while_writing();
  }
  if (ticking) stop_ticking_waits();
  if (!c.deferred_reply.empty()) {
    std::string reply;
    reply.swap(c.deferred_reply);
    write_raw(reply);
  }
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

// Asks the kernel to acknowledge the caller's next bytes at once rather
// than after its delayed-ACK wait (up to 40 ms): a client with Nagle's rule
// on holds its next answer until its last is acknowledged. The kernel drops
// the request by itself, so it is made before each wait.
void ask_quick_acks() {
  const LineState& c = state();
  if (!c.line.socket) return;
  const int on = 1;
  ::setsockopt(c.line.in, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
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
    ask_quick_acks();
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

// Asks a terminal that answered as CTerm-class what else it can do, and
// waits a moment for the answer: whether it selects fonts. What the caller
// typed meanwhile is kept for the console.
void ask_cterm_attributes() {
  LineState& c = state();
  write_output(kCtermAttributesQuery);
  const auto deadline = std::chrono::steady_clock::now() + kCharsetProbeWait;
  std::string typed;
  while (typed.size() < kTypeAhead) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || read_line_input(typed, static_cast<int>(left)) == Input::ended) break;
    if (const auto numbers = take_cterm_attributes(typed)) {
      c.line.selects_fonts = std::find(numbers->begin(), numbers->end(), kCtermSelectsFonts) != numbers->end();
      break;
    }
  }
  c.pending += typed;
}

// How long a caller's telnet client is given to answer the door's DO NAWS
// before the first screen: a client answers within a round trip.
constexpr std::chrono::milliseconds kWindowWait{250};

// How long a client that has sent nothing yet is given to show it speaks
// telnet at all (its first answer to the door's greeting): a few of its
// round trips, and a margin for the client's own time to answer. A raw TCP
// client never answers, and costs a logon no more than this.
constexpr std::chrono::milliseconds kAnswerMargin{30};
constexpr int kRoundTripsForAnAnswer = 4;

// The kernel's smoothed round trip of the caller's TCP connection (measured
// from the handshake on), or nullopt where it has none (not TCP).
std::optional<std::chrono::microseconds> round_trip(int fd) {
  struct tcp_info info {};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_rtt == 0) return std::nullopt;
  return std::chrono::microseconds(info.tcpi_rtt);
}

// Waits for the client's answer to DO NAWS, and when it agrees for the
// window it reports, so that the first screen is drawn for that window.
// Only a client that has answered the door's options is waited for that
// long; one that has not, within a few of its round trips, is taken for a
// raw TCP client that never will. What the caller typed meanwhile is kept
// for the console.
void wait_for_window() {
  using Clock = std::chrono::steady_clock;
  LineState& c = state();
  const auto start = Clock::now();
  const auto deadline = start + kWindowWait;
  auto first_answer_by = deadline;
  if (const auto rtt = round_trip(c.line.in)) {
    first_answer_by = std::min(deadline, start + kRoundTripsForAnAnswer * *rtt + kAnswerMargin);
  }
  std::string typed;
  while (!(c.telnet->answered(telnet::naws) && (c.line.size || !c.telnet->remote_enabled(telnet::naws))) &&
         typed.size() < kTypeAhead) {
    const auto until = c.telnet->negotiated() ? deadline : first_answer_by;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    ask_quick_acks();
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
  c.deferred_reply.clear();
  struct stat out {};
  c.out_may_block = !line.socket && ::fstat(line.out, &out) == 0 && (S_ISFIFO(out.st_mode) || isatty(line.out));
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
  if (line.ask_terminal && c.line.kind == TerminalKind::cterm) ask_cterm_attributes();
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
    write_raw(bytes, true);
    return;
  }
  c.escaped.clear();
  append_telnet_data(c.escaped, bytes);
  write_raw(c.escaped, true);
}

void set_stall_limit(std::chrono::milliseconds limit) { state().stall_limit = limit; }

}  // namespace lumen
