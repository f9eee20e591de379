// A caller reaching a door the way a BBS host hands it over: the test plays
// the host and the caller's terminal. The door (or the host program in front
// of it) runs on a pseudo-terminal or on one end of a loopback TCP
// connection; what reaches the caller is drawn by libvterm, and the terminal
// answers a cursor position request (CSI 6n) with the position libvterm has.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "tests/support/board.h"
#include "tests/support/screen_model.h"

extern char** environ;

namespace lumen::test {

// How the host hands the door its caller.
enum class Handoff {
  line_edited_pty,  // a pty left as it comes, line editing and echo on (Synchronet Standard I/O, ENiGMA½)
  raw_pty,          // a pty made raw on both ends before the door starts (Talisman, a plain telnetd)
  stdin_socket,     // the caller's TCP socket as stdin and stdout (WWIV "none", Magicka without Stdio)
  socket_option,    // the socket as descriptor 5, --socket=5, stdio on /dev/null
  drop_file,        // the socket as descriptor 5, named by a DOOR32.SYS of type 2 (Synchronet Socket I/O)
  telnet_client,    // Debian's telnet client on a pty, connected to the door on a socket
  telnetd,          // Debian's telnet client, connected to telnetd, which runs the door on its pty
};

// How the caller's screen shows the bytes that reach it: CP437 (a BBS client
// such as SyncTERM, or a UTF-8 terminal behind a host that converts CP437)
// or UTF-8 (an xterm-type terminal with nothing converting in front).
enum class Shows { cp437, utf8 };

// When the caller's terminal answers a cursor position request.
enum class Answers { at_once, late, never };

struct Host {
  std::string name;  // a test name: letters, digits and underscores
  Handoff handoff;
  Shows shows = Shows::cp437;
  std::string locale = "C";          // the door's LC_ALL
  std::vector<std::string> options = {};  // door options put in front of the tail
  bool writes_telnet = false;        // the host writes its own telnet replies into the door's input
  Answers answers = Answers::at_once;
};

inline void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

inline const char* kTelnetClient = "/usr/bin/inetutils-telnet";
inline const char* kTelnetd = "/usr/sbin/telnetd";

// What a telnet client sends once it has seen the door's offers: its
// agreement, its window size and its terminal type (the door never asked
// for that one).
inline constexpr char kClientAnswerBytes[] =
    "\xff\xfd\x01"                          // DO ECHO
    "\xff\xfd\x03"                          // DO SUPPRESS-GO-AHEAD
    "\xff\xfb\x03"                          // WILL SUPPRESS-GO-AHEAD
    "\xff\xfd\x00"                          // DO BINARY
    "\xff\xfb\x00"                          // WILL BINARY
    "\xff\xfb\x1f"                          // WILL NAWS
    "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"  // NAWS 80x25
    "\xff\xfb\x18";                         // WILL TERMINAL-TYPE
inline const std::string kClientAnswers(kClientAnswerBytes, sizeof kClientAnswerBytes - 1);

// The data of a telnet stream as a client takes it: commands removed, IAC
// IAC read as one 0xFF. An IAC before a byte that is no command is a data
// byte 0xFF the sender did not double; it is counted.
class TelnetData {
 public:
  std::string feed(std::string_view bytes) {
    std::string data;
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      switch (state_) {
        case State::data:
          if (b == 0xFF) {
            state_ = State::iac;
          } else {
            data += ch;
          }
          break;
        case State::iac:
          if (b == 0xFF) {
            data += ch;
            state_ = State::data;
          } else if (b >= 0xFB) {
            state_ = State::option;
          } else if (b == 0xFA) {
            state_ = State::sub;
          } else {
            if (b < 0xF0) ++undoubled_;
            state_ = State::data;
          }
          break;
        case State::option: state_ = State::data; break;
        case State::sub: state_ = b == 0xFF ? State::sub_iac : State::sub; break;
        case State::sub_iac: state_ = b == 0xF0 ? State::data : State::sub; break;
      }
    }
    return data;
  }
  int undoubled() const { return undoubled_; }

 private:
  enum class State { data, iac, option, sub, sub_iac };
  State state_ = State::data;
  int undoubled_ = 0;
};

namespace host_detail {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Writes `bytes` to a socket or a pty master; a peer that is gone (EPIPE,
// EIO) takes nothing, without a SIGPIPE.
inline void write_all(int fd, std::string_view bytes) {
  const auto limit = Clock::now() + 5s;
  while (!bytes.empty() && Clock::now() < limit) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;  // the other end is gone
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd_out{fd, POLLOUT, 0};
      ::poll(&fd_out, 1, 50);
    }
  }
}

// A loopback listener on a free port; -1 when there is none.
inline int listen_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// A connected pair of loopback TCP sockets: {door's end, caller's end}.
inline std::pair<int, int> tcp_pair() {
  int port = 0;
  const int listener = listen_loopback(port);
  if (listener < 0) return {-1, -1};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(listener);
    ::close(caller);
    return {-1, -1};
  }
  const int door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  return {door, caller};
}

// The environment with LC_ALL, LANG and TERM set.
inline std::vector<std::string> environment(const std::string& locale) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") || entry.starts_with("TERM=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("LC_ALL=" + locale);
  env.push_back("LANG=" + locale);
  env.push_back("TERM=xterm");
  return env;
}

// Starts `argv` in `dir` in a session of its own; `place` puts its
// descriptors in place in the child (system calls only).
inline pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& dir,
                   const std::function<void()>& place) {
  std::vector<char*> args, vars;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) vars.push_back(e.data());
  vars.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    setsid();
    place();
    if (chdir(dir.c_str()) == 0) execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  return pid;
}

// A pseudo-terminal of 25 rows and 80 columns as the kernel makes it (line
// editing and echo on): {master, slave}, both closed on exec.
inline std::pair<int, int> open_pty() {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {master, slave};
}

// Makes `fd` open as `target` in a child about to exec, without close-on-exec.
inline void place_at(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

// How many bytes at the end of `text` start a UTF-8 character whose last
// bytes are still to come.
inline std::size_t unfinished_utf8(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace host_detail

class Caller {
 public:
  // Starts `program` (LUMEN-3 or LUMSETUP) with the host's options and then
  // `tail` in `board`, handed over as the host does.
  Caller(const Host& host, const Board& board, const std::string& program, std::vector<std::string> tail)
      : host_(host) {
    using namespace host_detail;
    std::vector<std::string> argv = {program};
    if (host.handoff == Handoff::socket_option) argv.push_back("--socket=5");
    if (host.handoff == Handoff::drop_file) argv.push_back("--dropfile=" + board.path() + "/DOOR32.SYS");
    argv.insert(argv.end(), host.options.begin(), host.options.end());
    argv.insert(argv.end(), tail.begin(), tail.end());
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    error_ = err[0];
    fcntl(error_, F_SETFL, O_NONBLOCK);
    const int err_out = err[1];
    const std::vector<std::string> env = environment(host.locale);

    switch (host.handoff) {
      case Handoff::line_edited_pty:
      case Handoff::raw_pty: {
        const auto [master, slave] = open_pty();
        link_ = master;
        if (host.handoff == Handoff::raw_pty) {
          termios t{};
          tcgetattr(slave, &t);
          cfmakeraw(&t);
          tcsetattr(slave, TCSANOW, &t);
        }
        door_ = spawn(argv, env, board.path(), [slave, err_out] {
          ioctl(slave, TIOCSCTTY, 0);
          dup2(slave, 0);
          dup2(slave, 1);
          dup2(err_out, 2);
        });
        ::close(slave);
        break;
      }
      case Handoff::stdin_socket:
      case Handoff::socket_option:
      case Handoff::drop_file: {
        auto [door, caller] = tcp_pair();
        if (door < 0) throw std::runtime_error("no loopback connection");
        link_ = caller;
        telnet_ = true;
        const bool on_stdin = host.handoff == Handoff::stdin_socket;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        door_ = spawn(argv, env, board.path(), [door, null, on_stdin, err_out] {
          if (on_stdin) {
            dup2(door, 0);
            dup2(door, 1);
          } else {
            // Stdio on /dev/null, as Synchronet starts a socket door.
            place_at(door, 5);
            dup2(null, 0);
            dup2(null, 1);
          }
          dup2(err_out, 2);
        });
        ::close(door);
        ::close(null);
        send(kClientAnswers);  // the client's side of the negotiation, whenever it arrives
        break;
      }
      case Handoff::telnet_client:
      case Handoff::telnetd:
        start_behind_client(host, board, argv, env, err_out);
        break;
    }
    ::close(err_out);
    fcntl(link_, F_SETFL, fcntl(link_, F_GETFL) | O_NONBLOCK);
    if (host.writes_telnet) send(std::string("\xff\xfb\x00\xff\xfd\x00", 6));  // WILL BINARY, DO BINARY
  }

  ~Caller() {
    for (pid_t pid : {client_, door_}) {
      if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    for (int fd : {link_, error_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Keys as the caller types them, "\r" for Enter. On a socket the test is
  // the telnet client: Enter goes as CR NUL. A host that writes telnet
  // replies into the door's input puts one inside the keys.
  void type(std::string_view keys) {
    std::string bytes;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (telnet_ && keys[i] == '\r') {
        bytes += std::string("\r\0", 2);
      } else if (telnet_ && keys[i] == '\xff') {
        bytes += "\xff\xff";
      } else {
        bytes += keys[i];
      }
      if (host_.writes_telnet && i == 0) bytes += "\xff\xfd\x03";  // DO SUPPRESS-GO-AHEAD
    }
    send(bytes);
  }

  // Reads until `condition` holds (true), the time is up or the door has
  // ended and all it sent is in.
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto limit = host_detail::Clock::now() + timeout;
    while (!condition()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - host_detail::Clock::now());
      if (left.count() <= 0) return false;
      if (!pump(std::min<long>(left.count(), 20)) && ended()) return condition();
    }
    return true;
  }
  bool wait_for_text(int row, int col, std::string_view utf8,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    int cells = 0;
    for (char c : utf8) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return wait_until([&] { return screen_.text(row, col, cells) == utf8; }, timeout);
  }
  // Reads whatever arrives for `how_long`.
  void read_for(std::chrono::milliseconds how_long) {
    wait_until([] { return false; }, how_long);
  }

  // The door's exit status (128 + signal when killed), once it has ended.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (!wait_until([&] { return ended(); }, timeout)) return std::nullopt;
    while (pump(50)) {
    }
    if (host_.handoff == Handoff::telnetd) {
      // telnetd ran the door under a shell that noted its status.
      const std::string noted = wrapper_->exists("status") ? wrapper_->read("status") : "";
      if (noted.empty()) return std::nullopt;
      return std::stoi(noted);
    }
    return status_;
  }

  // The caller goes away: the connection (or the client's terminal) is closed.
  void hang_up() {
    pump(0);
    ::close(link_);
    link_ = -1;
  }

  // The caller's screen, rows and columns from 1.
  std::string text(int row, int col, int length) const { return screen_.text(row, col, length); }
  std::string row_text(int row) const { return screen_.row_text(row); }
  int fg(int row, int col) const { return screen_.fg(row, col); }
  int bg(int row, int col) const { return screen_.bg(row, col); }
  std::pair<int, int> cursor() const { return screen_.cursor(); }
  std::string screen() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += screen_.row_text(row) + "\n";
    return all + "stderr: " + errors_;
  }
  // The screen as it stood when the first `bytes` bytes had arrived.
  std::unique_ptr<ScreenModel> replay(std::size_t bytes) const {
    auto model = std::make_unique<ScreenModel>();
    model->draw(drawable(received_.substr(0, bytes)));
    return model;
  }

  // Every byte that reached the caller's terminal (telnet commands removed).
  const std::string& received() const { return received_; }
  std::size_t times_received(std::string_view text) const {
    std::size_t count = 0;
    for (auto at = received_.find(text); at != std::string::npos; at = received_.find(text, at + 1)) ++count;
    return count;
  }
  // Data bytes 0xFF the door sent without doubling them (socket only).
  int undoubled() const { return decoder_.undoubled(); }

 private:
  void start_behind_client(const Host& host, const Board& board, std::vector<std::string> argv,
                           const std::vector<std::string>& env, int err_out) {
    using namespace host_detail;
    int port = 0;
    const int listener = listen_loopback(port);
    if (listener < 0) throw std::runtime_error("no loopback listener");
    const auto [master, slave] = open_pty();
    link_ = master;
    client_ = spawn({kTelnetClient, "127.0.0.1", std::to_string(port)}, environment("C"), board.path(),
                    [slave] {
                      ioctl(slave, TIOCSCTTY, 0);
                      dup2(slave, 0);
                      dup2(slave, 1);
                      dup2(slave, 2);
                    });
    ::close(slave);
    pollfd ready{listener, POLLIN, 0};
    const int connection = ::poll(&ready, 1, 10000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    if (connection < 0) throw std::runtime_error("the telnet client never connected");
    if (host.handoff == Handoff::telnet_client) {
      door_ = spawn(argv, env, board.path(), [connection, err_out] {
        dup2(connection, 0);
        dup2(connection, 1);
        dup2(err_out, 2);
      });
    } else {
      // telnetd runs its login program with the environment it makes; the
      // wrapper sets the door's own and notes how it ended.
      wrapper_ = std::make_unique<Board>();
      std::string script = "#!/bin/sh\ntrap '' HUP\ncd " + quoted(board.path()) + " || exit 126\n";
      for (const std::string& setting : env) {
        if (setting.starts_with("LC_ALL=") || setting.starts_with("ASAN_OPTIONS=") ||
            setting.starts_with("UBSAN_OPTIONS=")) {
          script += "export " + quoted(setting) + "\n";
        }
      }
      for (const std::string& arg : argv) script += quoted(arg) + " ";
      // telnetd ends the connection as soon as its login program ends,
      // dropping what is still on its way through the pty: a moment's wait
      // lets the door's last screen reach the caller.
      script += "2>>" + quoted(wrapper_->path() + "/stderr") + "\necho $? > " + quoted(wrapper_->path() + "/status") +
                "\nsleep 0.3\n";
      wrapper_->write("door.sh", script);
      const std::string wrapper = wrapper_->path() + "/door.sh";
      chmod(wrapper.c_str(), 0755);
      door_ = spawn({kTelnetd, "-h", "-E", wrapper}, env, "/", [connection, err_out] {
        dup2(connection, 0);
        dup2(connection, 1);
        dup2(err_out, 2);
      });
    }
    ::close(connection);
  }

  void send(std::string_view bytes) {
    if (link_ >= 0) host_detail::write_all(link_, bytes);
  }

  bool ended() {
    if (status_) return true;
    int status = 0;
    if (waitpid(door_, &status, WNOHANG) == door_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      door_ = -1;
    }
    return status_.has_value();
  }

  // Waits up to `timeout_ms` for bytes; true when some came.
  bool pump(long timeout_ms) {
    read_errors();
    if (due_answer_ && host_detail::Clock::now() >= *due_answer_) {
      due_answer_.reset();
      send(pending_answer_);
    }
    if (link_ < 0) {
      if (timeout_ms > 0) ::poll(nullptr, 0, static_cast<int>(timeout_ms));
      return false;
    }
    pollfd ready{link_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout_ms)) <= 0) return false;
    char bytes[65536];
    const ssize_t n = ::read(link_, bytes, sizeof bytes);
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) ::poll(nullptr, 0, static_cast<int>(timeout_ms));  // closed: wait as asked
      return false;
    }
    const std::string_view raw(bytes, static_cast<std::size_t>(n));
    arrive(telnet_ ? decoder_.feed(raw) : std::string(raw));
    return true;
  }

  void read_errors() {
    char bytes[4096];
    for (ssize_t n; error_ >= 0 && (n = ::read(error_, bytes, sizeof bytes)) > 0;) {
      errors_.append(bytes, static_cast<std::size_t>(n));
    }
  }

  // Draws what reached the terminal; a cursor position request is answered
  // with the position the screen has right after it.
  void arrive(const std::string& bytes) {
    static constexpr std::string_view kRequest = "\x1b[6n";
    const std::size_t start = received_.size();
    received_ += bytes;
    std::size_t look = start >= kRequest.size() ? start - (kRequest.size() - 1) : 0;
    for (auto at = received_.find(kRequest, look); at != std::string::npos; at = received_.find(kRequest, look)) {
      look = at + kRequest.size();
      draw_to(look);
      const auto [row, col] = screen_.cursor();
      const std::string answer = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R";
      if (host_.answers == Answers::at_once) send(answer);
      if (host_.answers == Answers::late) {
        pending_answer_ = answer;
        due_answer_ = host_detail::Clock::now() + std::chrono::milliseconds(900);
      }
    }
    draw_to(received_.size());
  }

  // The bytes as UTF-8 for libvterm, as the caller's screen reads them.
  std::string drawable(std::string_view bytes) const {
    if (host_.shows == Shows::utf8) return std::string(bytes);
    std::string utf8;
    append_cp437_as_utf8(utf8, bytes);
    return utf8;
  }

  void draw_to(std::size_t end) {
    if (end <= drawn_) return;
    std::string piece = drawable(std::string_view(received_).substr(drawn_, end - drawn_));
    drawn_ = end;
    if (host_.shows == Shows::utf8) {
      // libvterm 0.1 can misdraw a character whose bytes come in two writes:
      // an unfinished one waits for the rest.
      piece = std::move(utf8_tail_) + piece;
      utf8_tail_ = piece.substr(piece.size() - host_detail::unfinished_utf8(piece));
      piece.resize(piece.size() - utf8_tail_.size());
    }
    screen_.draw(piece);
  }

  Host host_;
  int link_ = -1;    // the caller's end: a socket, the door's pty master, or the client's pty master
  int error_ = -1;   // the door's stderr
  pid_t door_ = -1;  // the door, or telnetd in front of it
  pid_t client_ = -1;
  bool telnet_ = false;  // the test itself is the caller's telnet client
  TelnetData decoder_;
  std::optional<int> status_;
  std::unique_ptr<Board> wrapper_;
  std::string received_;
  std::size_t drawn_ = 0;
  std::string utf8_tail_;
  std::string errors_;
  std::string pending_answer_;
  std::optional<host_detail::Clock::time_point> due_answer_;
  ScreenModel screen_;
};

}  // namespace lumen::test
