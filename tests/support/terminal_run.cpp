#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace lumen::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kConditionTick{25};

// One cell per code point: count the bytes that do not continue a sequence.
int cell_count(std::string_view utf8) {
  return static_cast<int>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TerminalRun::TerminalRun(std::string program, std::vector<std::string> args, RunOptions options)
    : screen_(options.rows, options.cols, !utf8_codeset(options.locale)) {
  Launch launch = prepare(program, args, options);
  launch.point();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(screen_.rows());
  size.ws_col = static_cast<unsigned short>(screen_.cols());
  int slave = -1;
  int err[2] = {-1, -1};
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    if (master_ >= 0) close(master_);
    if (slave >= 0) close(slave);
    throw std::system_error(error, std::generic_category(), "lumen::test: openpty/pipe");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  pid_ = fork();
  if (pid_ == 0) {
    if (login_tty(slave) != 0) {
      write_all(err[1], "lumen::test: login_tty failed\n");
      _exit(127);
    }
    dup2(err[1], 2);
    exec_child(launch);
  }
  const int fork_error = errno;
  close(slave);
  close(err[1]);
  if (pid_ < 0) {
    close(err[0]);
    close(master_);
    throw std::system_error(fork_error, std::generic_category(), "lumen::test: fork");
  }
  error_pipe_ = err[0];
  set_nonblocking(master_);
  set_nonblocking(error_pipe_);
  pidfd_ = open_pidfd(pid_);  // without it, exits are noticed on a short tick
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0) {
    // The whole process group: under faketime the program is a grandchild.
    // The child is not reaped before this point, so its pid cannot have been reused.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {master_, error_pipe_, pidfd_}) {
    if (fd >= 0) close(fd);
  }
}

void TerminalRun::read_error_pipe() {
  if (error_pipe_ < 0) return;
  bool got = false;
  if (!read_available(error_pipe_, error_, got)) {
    close(error_pipe_);
    error_pipe_ = -1;
  }
}

// Waits up to `timeout` for anything from the child; true when terminal or stderr output came in.
bool TerminalRun::pump(milliseconds timeout) {
  pollfd fds[3];
  nfds_t n = 0;
  int master_at = -1, error_at = -1;
  if (master_ >= 0 && !master_eof_) {
    master_at = static_cast<int>(n);
    fds[n++] = {master_, POLLIN, 0};
  }
  if (error_pipe_ >= 0) {
    error_at = static_cast<int>(n);
    fds[n++] = {error_pipe_, POLLIN, 0};
  }
  if (pidfd_ >= 0 && !status_) fds[n++] = {pidfd_, POLLIN, 0};
  if (n == 0 && status_) return false;

  int ms = poll_ms(timeout);
  if (pidfd_ < 0 && !status_) ms = std::min(ms, static_cast<int>(kNoPidfdTick.count()));
  if (poll(fds, n, ms) <= 0) return false;

  bool got = false;
  if (master_at >= 0 && fds[master_at].revents != 0) {
    // Bounded, so that a caller's condition is looked at while a long
    // output is still streaming in.
    char buffer[4096];
    for (int chunk = 0; chunk < 64; ++chunk) {
      const ssize_t k = ::read(master_, buffer, sizeof buffer);
      if (k > 0) {
        output_.append(buffer, static_cast<size_t>(k));
        screen_.draw(std::string_view(buffer, static_cast<size_t>(k)));
        got = true;
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      // EIO (or 0): every fd on the child's side of the terminal is closed.
      if (!(k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) master_eof_ = true;
      break;
    }
  }
  if (error_at >= 0 && fds[error_at].revents != 0) {
    const size_t before = error_.size();
    read_error_pipe();
    got = got || error_.size() != before;
  }
  return got;
}

bool TerminalRun::check_exit() {
  if (status_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie until the destructor, which keeps its
  // pid (and process group id) from being reused while this object exists.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_) {
    return false;
  }
  status_ = status_from_siginfo(info);
  return true;
}

// After the exit: take in what is still on its way, bounded in case a leftover
// grandchild keeps the terminal open and busy.
void TerminalRun::drain() {
  const auto limit = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < limit && pump(milliseconds(100))) {
  }
  drained_ = true;
}

void TerminalRun::send(std::string_view bytes) {
  if (master_ < 0) {
    ADD_FAILURE() << "TerminalRun::send() after hang_up()";
    return;
  }
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= limit) {
        ADD_FAILURE() << "TerminalRun::send(): the child took no input for 5 s";
        return;
      }
      // Keep reading while waiting, so a child blocked on output can get to its input.
      pollfd fd{master_, static_cast<short>(POLLOUT | POLLIN), 0};
      if (poll(&fd, 1, poll_ms(limit - Clock::now())) > 0 && (fd.revents & POLLIN) != 0) {
        pump(milliseconds(0));
      }
      continue;
    }
    return;  // EIO: nothing is on the other end any more, the bytes go nowhere
  }
}

void TerminalRun::hang_up() {
  if (master_ < 0) return;
  pump(milliseconds(0));
  close(master_);
  master_ = -1;
  master_eof_ = true;
}

bool TerminalRun::wait_until(const std::function<bool()>& condition, milliseconds timeout) {
  const auto limit = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (check_exit()) {
      if (!drained_) drain();
      return condition();
    }
    const auto now = Clock::now();
    if (now >= limit) return false;
    // The condition may look at more than the screen (a file the child writes),
    // so it is checked again every so often even when no output comes.
    pump(std::min(kConditionTick, std::chrono::ceil<milliseconds>(limit - now)));
  }
}

bool TerminalRun::wait_for_text(int row, int col, std::string_view utf8, milliseconds timeout) {
  const int cells = cell_count(utf8);
  return wait_until([&] { return text(row, col, cells) == utf8; }, timeout);
}

bool TerminalRun::wait_for_screen_text(std::string_view utf8, milliseconds timeout) {
  return wait_until(
      [&] {
        for (int row = 1; row <= screen_.rows(); ++row) {
          if (row_text(row).find(utf8) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool TerminalRun::wait_for_cursor(int row, int col, milliseconds timeout) {
  return wait_until([&] { return cursor() == std::make_pair(row, col); }, timeout);
}

bool TerminalRun::wait_for_input(const std::function<bool()>& condition, milliseconds timeout) {
  // What `condition` saw was printed; the rest of the same output may still
  // be on its way from the kernel when the child is already asleep in its
  // read, so sleeping counts once it has lasted this long with nothing more.
  constexpr milliseconds kAsleepFor{30};
  constexpr milliseconds kBusyLook{10};
  const auto limit = Clock::now() + timeout;
  bool asleep = false;
  Clock::time_point asleep_since{};
  for (;;) {
    if (check_exit()) {
      if (!drained_) drain();
      return condition();
    }
    const auto now = Clock::now();
    if (now >= limit) return false;
    milliseconds wait = kConditionTick;
    if (!condition()) {
      asleep = false;
    } else if (!session_asleep(pid_)) {
      asleep = false;
      wait = kBusyLook;
    } else if (!asleep) {
      asleep = true;
      asleep_since = now;
      wait = kAsleepFor;
    } else if (now - asleep_since >= kAsleepFor) {
      return true;
    } else {
      wait = std::chrono::ceil<milliseconds>(asleep_since + kAsleepFor - now);
    }
    if (pump(std::min(wait, std::chrono::ceil<milliseconds>(limit - now)))) asleep = false;
  }
}

void TerminalRun::settle() {
  constexpr milliseconds kQuiet{150};
  // A child can go to sleep in read() a moment before the kernel hands its last
  // output to the master side, so sleeping only counts once it has lasted this
  // long with nothing more arriving.
  constexpr milliseconds kAsleepFor{50};
  constexpr milliseconds kLook{20};
  const auto limit = Clock::now() + std::chrono::seconds(5);
  auto last_output = Clock::now();
  bool asleep = false;
  Clock::time_point asleep_since{};
  for (;;) {
    if (check_exit()) {
      if (!drained_) drain();
      return;
    }
    const auto now = Clock::now();
    if (now >= limit) return;
    milliseconds wait = kLook;
    if (now - last_output < kQuiet) {
      wait = std::chrono::ceil<milliseconds>(last_output + kQuiet - now);
    } else if (!session_asleep(pid_)) {
      asleep = false;  // quiet but still computing
    } else if (!asleep) {
      asleep = true;
      asleep_since = now;
    } else if (now - asleep_since >= kAsleepFor) {
      return;
    }
    if (pump(std::min(wait, std::chrono::ceil<milliseconds>(limit - now)))) {
      last_output = Clock::now();
      asleep = false;
    }
  }
}

std::optional<int> TerminalRun::wait_exit(milliseconds timeout) {
  const auto limit = Clock::now() + timeout;
  for (;;) {
    if (check_exit()) {
      if (!drained_) drain();
      return status_;
    }
    const auto now = Clock::now();
    if (now >= limit) return std::nullopt;
    pump(std::chrono::ceil<milliseconds>(limit - now));
  }
}

std::optional<long> TerminalRun::peak_rss_kib() {
  if (!running()) return std::nullopt;
  return peak_rss_of_tree(pid_);
}

bool TerminalRun::running() {
  pump(milliseconds(0));
  return !check_exit();
}

const std::string& TerminalRun::output() const { return output_; }

std::string TerminalRun::error_output() {
  read_error_pipe();
  return error_;
}

pid_t TerminalRun::pid() const { return pid_; }

std::string screen_report(TerminalRun& run) {
  return "the screen shows:\n" + run.screen() + "stderr: \"" + run.error_output() + "\"";
}

}  // namespace lumen::test
