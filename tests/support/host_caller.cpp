#include "tests/support/host_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/cp437.h"
#include "tests/support/lines.h"
#include "tests/support/process.h"

namespace lumen::test {
namespace {

using Clock = std::chrono::steady_clock;

// How many bytes at the end of `text` start a UTF-8 character whose last
// bytes are still to come.
std::size_t unfinished_utf8(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

RunOptions door_options(const Host& host, const std::string& dir) {
  RunOptions options;
  options.dir = dir;
  options.locale = host.locale;
  options.faketime = host.faketime;
  return options;
}

// Starts `launch` with `fd` as its stdin and stdout and `err_out` as its stderr.
pid_t spawn_on(Launch& launch, int fd, int err_out) {
  return spawn(launch, [fd, err_out] {
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(err_out, 2);
  });
}

}  // namespace

Caller::Caller(const Host& host, const Board& board, const std::string& program, std::vector<std::string> tail)
    : host_(host), screen_(host.rows, host.cols) {
  std::vector<std::string> args;
  if (host.handoff == Handoff::socket_option) args.push_back("--socket=5");
  if (host.handoff == Handoff::drop_file) args.push_back("--dropfile=" + board.path() + "/DOOR32.SYS");
  args.insert(args.end(), host.options.begin(), host.options.end());
  args.insert(args.end(), tail.begin(), tail.end());
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  error_ = err[0];
  fcntl(error_, F_SETFL, O_NONBLOCK);
  const int err_out = err[1];

  switch (host.handoff) {
    case Handoff::line_edited_pty:
    case Handoff::raw_pty: {
      const auto [master, slave] = open_pty(host.rows, host.cols);
      link_ = master;
      if (host.handoff == Handoff::raw_pty) {
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
      }
      Launch launch = prepare(program, args, door_options(host, board.path()));
      launch.point();
      door_ = spawn(launch, [slave, err_out] {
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
      if (host.non_blocking) fcntl(door, F_SETFL, fcntl(door, F_GETFL) | O_NONBLOCK);
      const bool on_stdin = host.handoff == Handoff::stdin_socket;
      const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      Launch launch = prepare(program, args, door_options(host, board.path()));
      launch.point();
      door_ = spawn(launch, [door, null, on_stdin, err_out] {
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
      break;
    }
    case Handoff::telnet_client:
    case Handoff::telnetd:
      start_behind_client(host, board, program, args, err_out);
      break;
  }
  ::close(err_out);
  fcntl(link_, F_SETFL, fcntl(link_, F_GETFL) | O_NONBLOCK);
  if (host.writes_telnet) send(std::string("\xff\xfb\x00\xff\xfd\x00", 6));  // WILL BINARY, DO BINARY
}

Caller::~Caller() {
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

void Caller::start_behind_client(const Host& host, const Board& board, const std::string& program,
                                 const std::vector<std::string>& args, int err_out) {
  int port = 0;
  const int listener = listen_loopback(port);
  if (listener < 0) throw std::runtime_error("no loopback listener");
  const auto [master, slave] = open_pty(host.rows, host.cols);
  link_ = master;
  RunOptions client_options;
  client_options.dir = board.path();
  client_options.locale = "C";
  Launch client = prepare(kTelnetClient, {"127.0.0.1", std::to_string(port)}, client_options);
  client.point();
  client_ = spawn(client, [slave] {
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
  Launch door = prepare(program, args, door_options(host, board.path()));
  if (host.handoff == Handoff::telnet_client) {
    door.point();
    door_ = spawn_on(door, connection, err_out);
  } else {
    // telnetd runs its login program with the environment it makes; the
    // wrapper sets the door's own and notes how it ended.
    wrapper_ = std::make_unique<Board>();
    std::string script = "#!/bin/sh\ntrap '' HUP\ncd " + quoted(board.path()) + " || exit 126\n";
    for (const std::string& setting : door.env) {
      if (setting.starts_with("LC_ALL=") || setting.starts_with("ASAN_OPTIONS=") ||
          setting.starts_with("UBSAN_OPTIONS=")) {
        script += "export " + quoted(setting) + "\n";
      }
    }
    for (const std::string& arg : door.argv) script += quoted(arg) + " ";
    // telnetd ends the connection as soon as its login program ends,
    // dropping what is still on its way through the pty: a moment's wait
    // lets the door's last screen reach the caller.
    script += "2>>" + quoted(wrapper_->path() + "/stderr") + "\necho $? > " + quoted(wrapper_->path() + "/status") +
              "\nsleep 0.3\n";
    wrapper_->write("door.sh", script);
    const std::string wrapper = wrapper_->path() + "/door.sh";
    chmod(wrapper.c_str(), 0755);
    Launch telnetd = prepare(kTelnetd, {"-h", "-E", wrapper}, door_options(host, "/"));
    telnetd.point();
    door_ = spawn_on(telnetd, connection, err_out);
  }
  ::close(connection);
}

void Caller::type(std::string_view keys) {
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

bool Caller::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto limit = Clock::now() + timeout;
  while (!condition()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
    if (left.count() <= 0) return false;
    if (!pump(std::min<long>(left.count(), 20)) && ended()) return condition();
  }
  return true;
}

bool Caller::wait_for_text(int row, int col, std::string_view utf8, std::chrono::milliseconds timeout) {
  int cells = 0;
  for (char c : utf8) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return wait_until([&] { return screen_.text(row, col, cells) == utf8; }, timeout);
}

bool Caller::wait_for_received(std::string_view bytes, std::chrono::milliseconds timeout) {
  std::size_t from = 0;
  return wait_until(
      [&] {
        if (received_.find(bytes, from) != std::string::npos) return true;
        from = received_.size() >= bytes.size() ? received_.size() - bytes.size() + 1 : 0;
        return false;
      },
      timeout);
}

void Caller::read_for(std::chrono::milliseconds how_long) {
  wait_until([] { return false; }, how_long);
}

std::optional<int> Caller::wait_exit(std::chrono::milliseconds timeout) {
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

void Caller::resize(int cols, int rows) {
  pump(0);
  screen_.resize(rows, cols);
  if (telnet_) {
    send(naws(cols, rows));
    return;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(link_, TIOCSWINSZ, &size);
}

void Caller::hang_up() {
  pump(0);
  ::close(link_);
  link_ = -1;
}

std::string Caller::screen() const {
  return screen_.screen() + "stderr: " + errors_;
}

std::unique_ptr<ScreenModel> Caller::replay(std::size_t bytes) const {
  auto model = std::make_unique<ScreenModel>(host_.rows, host_.cols);
  model->draw(drawable(received_.substr(0, bytes)));
  return model;
}

std::size_t Caller::times_received(std::string_view text) const {
  std::size_t count = 0;
  for (auto at = received_.find(text); at != std::string::npos; at = received_.find(text, at + 1)) ++count;
  return count;
}

void Caller::send(std::string_view bytes) {
  if (link_ >= 0) send_all(link_, bytes);
}

bool Caller::ended() {
  if (status_) return true;
  int status = 0;
  if (waitpid(door_, &status, WNOHANG) == door_) {
    status_ = status_from_wait(status);
    door_ = -1;
  }
  return status_.has_value();
}

// Waits up to `timeout_ms` for bytes; true when some came.
bool Caller::pump(long timeout_ms) {
  read_errors();
  if (due_answer_ && Clock::now() >= *due_answer_) {
    due_answer_.reset();
    send(pending_answer_);
  }
  if (link_ < 0) {
    if (timeout_ms > 0) ::poll(nullptr, 0, static_cast<int>(timeout_ms));
    return false;
  }
  std::string raw;
  if (!receive(link_, raw, std::chrono::milliseconds(timeout_ms))) return false;
  if (!telnet_) {
    arrive(raw);
    return true;
  }
  const std::string data = decoder_.feed(raw);
  if (offers_.empty() && !decoder_.commands().empty()) {
    // The client's side of the negotiation, once it has seen the door's offers.
    offers_ = decoder_.commands();
    send(client_answers(host_.cols, host_.rows));
  }
  arrive(data);
  return true;
}

void Caller::read_errors() {
  char bytes[4096];
  for (ssize_t n; error_ >= 0 && (n = ::read(error_, bytes, sizeof bytes)) > 0;) {
    errors_.append(bytes, static_cast<std::size_t>(n));
  }
}

// Draws what reached the terminal; a cursor position request is answered
// with the position the screen has right after it, a request for the
// terminal's kind with the host's answer (if any), each in its turn.
void Caller::arrive(const std::string& bytes) {
  static constexpr std::string_view kRequest = "\x1b[6n";
  static constexpr std::string_view kKind = "\x1b[c";
  const std::size_t start = received_.size();
  received_ += bytes;
  // Each request is looked for from where one could begin that had not
  // all come yet.
  std::size_t look = start >= kRequest.size() ? start - (kRequest.size() - 1) : 0;
  std::size_t look_kind = start >= kKind.size() ? start - (kKind.size() - 1) : 0;
  for (;;) {
    const auto position = received_.find(kRequest, look);
    const auto kind = host_.attributes_answer.empty() ? std::string::npos : received_.find(kKind, look_kind);
    if (position == std::string::npos && kind == std::string::npos) break;
    if (kind < position) {
      look_kind = kind + kKind.size();
      send(host_.attributes_answer);
      continue;
    }
    look = position + kRequest.size();
    draw_to(look);
    const auto [row, col] = screen_.cursor();
    const std::string answer = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R";
    if (host_.answers == Answers::at_once) send(answer);
    if (host_.answers == Answers::late) {
      pending_answer_ = answer;
      due_answer_ = Clock::now() + std::chrono::milliseconds(900);
    }
  }
  static constexpr std::string_view kCtermKind = "\x1b[<c";
  if (!host_.cterm_attributes_answer.empty()) {
    for (std::size_t at = received_.find(kCtermKind, start >= kCtermKind.size() ? start - (kCtermKind.size() - 1) : 0);
         at != std::string::npos; at = received_.find(kCtermKind, at + kCtermKind.size())) {
      send(host_.cterm_attributes_answer);
    }
  }
  draw_to(received_.size());
}

// The bytes as UTF-8 for libvterm, as the caller's screen reads them.
std::string Caller::drawable(std::string_view bytes) const {
  // Through the tests' own table, never the programs'.
  return host_.shows == Shows::utf8 ? std::string(bytes) : cp437_utf8(bytes);
}

void Caller::draw_to(std::size_t end) {
  if (end <= drawn_) return;
  std::string piece = drawable(std::string_view(received_).substr(drawn_, end - drawn_));
  drawn_ = end;
  if (host_.shows == Shows::utf8) {
    // libvterm 0.1 can misdraw a character whose bytes come in two writes:
    // an unfinished one waits for the rest.
    piece = std::move(utf8_tail_) + piece;
    utf8_tail_ = piece.substr(piece.size() - unfinished_utf8(piece));
    piece.resize(piece.size() - utf8_tail_.size());
  }
  screen_.draw(piece);
}

}  // namespace lumen::test
