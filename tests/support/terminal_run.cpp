#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace lumen::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// "C.UTF-8", "en_US.utf8" -> true; "C", "POSIX", "en_US.ISO-8859-1" -> false.
bool utf8_codeset(std::string_view locale) {
  const auto dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (char c : locale.substr(dot + 1)) {
    if (c == '@') break;
    if (c != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return codeset == "utf8";
}

std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Everything the child needs, built before fork so the child only makes system calls.
struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string dir;
  std::string exec_failure;  // written to stderr when exec fails
  bool faketime = false;     // the program is started by the faketime wrapper
  std::vector<char*> argv_ptrs, env_ptrs;

  // Once the Launch is in its final place: the argv and envp arrays for execve.
  void point() {
    for (auto& a : argv) argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    for (auto& e : env) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);
  }
};

std::string resolve_program(const std::string& program, const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) {
    // The child changes directory before exec, so a relative path is made absolute here.
    return program.front() == '/' ? program : (std::filesystem::current_path() / program).string();
  }
  std::string path = "/usr/bin:/bin";
  for (const auto& e : env) {
    if (env_name(e) == "PATH") path = e.substr(5);
  }
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return resolve_program(candidate, env);
  }
  return program;  // exec fails with ENOENT and the child says so on stderr
}

Launch prepare(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  if (options.dir.empty()) throw std::invalid_argument("lumen::test: RunOptions::dir is required");
  Launch launch;
  launch.dir = options.dir;

  std::vector<std::string> settings = {"LC_ALL=" + options.locale, "LANG=" + options.locale, "TERM=xterm"};
  settings.insert(settings.end(), options.env.begin(), options.env.end());
  for (char** e = environ; *e != nullptr; ++e) launch.env.emplace_back(*e);
  for (const auto& setting : settings) {
    std::erase_if(launch.env, [&](const std::string& e) { return env_name(e) == env_name(setting); });
    launch.env.push_back(setting);
  }

  const std::string resolved = resolve_program(program, launch.env);
  if (!options.faketime.empty()) {
    launch.argv = {FAKETIME_PATH, options.faketime};
    launch.faketime = true;
    // faketime preloads its library ahead of a sanitizer build's runtime,
    // which that runtime refuses unless told the order is fine.
    auto asan = std::find_if(launch.env.begin(), launch.env.end(),
                             [](const std::string& e) { return env_name(e) == "ASAN_OPTIONS"; });
    if (asan == launch.env.end()) {
      launch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    } else {
      *asan += ":verify_asan_link_order=0";
    }
  }
  launch.argv.push_back(resolved);
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.exec_failure = "lumen::test: cannot run " + launch.argv.front() + " in " + launch.dir + ": ";
  return launch;
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The faketime wrapper shares its clock with the program through a semaphore
// and a shared memory object named after its own pid, created exclusively. A
// wrapper that was killed leaves them behind, and a later wrapper that gets the
// same pid then refuses to start ("sem_open: File exists"). The child, whose pid
// the wrapper takes over by exec, removes any such leftovers first. Only
// async-signal-safe calls here: the parent may have threads.
void remove_stale_faketime_names() {
  char digits[24];
  int n = 0;
  for (long pid = static_cast<long>(getpid()); pid > 0 && n < 23; pid /= 10) {
    digits[n++] = static_cast<char>('0' + pid % 10);
  }
  for (const char* prefix : {"/dev/shm/sem.faketime_sem_", "/dev/shm/faketime_shm_"}) {
    char path[64];
    std::size_t at = 0;
    for (const char* c = prefix; *c != '\0'; ++c) path[at++] = *c;
    for (int i = n - 1; i >= 0; --i) path[at++] = digits[i];
    path[at] = '\0';
    unlink(path);
  }
}

// In the forked child with its fds in place: default signal handling, then exec.
[[noreturn]] void exec_child(Launch& launch) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  if (launch.faketime) remove_stale_faketime_names();
  if (chdir(launch.dir.c_str()) == 0) {
    execve(launch.argv_ptrs[0], launch.argv_ptrs.data(), launch.env_ptrs.data());
  }
  const int error = errno;
  write_all(2, launch.exec_failure);
  write_all(2, std::strerror(error));
  write_all(2, "\n");
  _exit(127);
}

int status_from_siginfo(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

int status_from_wait(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int poll_ms(Clock::duration d) {
  const auto ms = std::chrono::ceil<milliseconds>(d).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

// Reads what is available; false at end of file or on an error other than EAGAIN.
bool read_available(int fd, std::string& into, bool& got) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// A descriptor that polls readable once the child has exited; -1 where the kernel has none.
// (Called through syscall(): glibc 2.36's <sys/pidfd.h> cannot be included from C++.)
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

constexpr milliseconds kNoPidfdTick{20};
constexpr milliseconds kConditionTick{25};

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

bool TerminalRun::session_asleep() const {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::error_code task_ec;
    for (const auto& task : std::filesystem::directory_iterator(entry.path() / "task", task_ec)) {
      const std::string stat = read_proc_file(task.path() / "stat");
      const auto paren = stat.rfind(')');
      if (paren == std::string::npos) continue;
      std::istringstream fields(stat.substr(paren + 1));
      char state = 0;
      long ppid = 0, pgrp = 0, session = 0;
      if (!(fields >> state >> ppid >> pgrp >> session)) continue;
      if (session != pid_) break;  // every task of a process shares its session
      if (state == 'R' || state == 'D') return false;
    }
  }
  return true;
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
  // One cell per code point: count the bytes that do not continue a sequence.
  const int cells = static_cast<int>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  return wait_until([&] { return text(row, col, cells) == utf8; }, timeout);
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
    } else if (!session_asleep()) {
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

namespace {

// The largest VmHWM (peak resident set, KiB) of `pid` and its descendants.
std::optional<long> peak_rss_of_tree(pid_t pid) {
  const std::string status = read_proc_file("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmHWM:");
  if (at == std::string::npos) return std::nullopt;
  long peak = std::strtol(status.c_str() + at + 6, nullptr, 10);
  std::istringstream children(
      read_proc_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t child; children >> child;) peak = std::max(peak, peak_rss_of_tree(child).value_or(0));
  return peak;
}

}  // namespace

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

PipedResult run_piped(std::string program, std::vector<std::string> args, const RunOptions& options,
                      std::string_view input) {
  Launch launch = prepare(program, args, options);
  launch.point();
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
    throw std::system_error(error, std::generic_category(), "lumen::test: pipe");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, whatever the test runner has
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    exec_child(launch);
  }
  const int fork_error = errno;
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    throw std::system_error(fork_error, std::generic_category(), "lumen::test: fork");
  }

  // A child that stops reading makes our writes fail with EPIPE; keep SIGPIPE
  // from killing the test, and take back the one such a write raised.
  sigset_t pipe_signal, saved_mask, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved_mask);
  sigpending(&pending);
  const bool pipe_signal_was_pending = sigismember(&pending, SIGPIPE) == 1;
  bool broke_pipe = false;

  int to_child = in[1], from_out = out[0], from_err = err[0];
  for (int fd : {to_child, from_out, from_err}) set_nonblocking(fd);
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  const int pidfd = open_pidfd(pid);
  PipedResult result{-1, {}, {}};
  std::optional<int> status;
  const auto limit = Clock::now() + std::chrono::seconds(30);

  for (;;) {
    if (!status) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
        status = status_from_siginfo(info);
      }
    }
    if (status && from_out < 0 && from_err < 0) break;
    const auto now = Clock::now();
    if (now >= limit) {
      ADD_FAILURE() << "run_piped(" << program << "): no end after 30 s, killing it";
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[4];
    nfds_t n = 0;
    if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
    if (from_out >= 0) fds[n++] = {from_out, POLLIN, 0};
    if (from_err >= 0) fds[n++] = {from_err, POLLIN, 0};
    if (pidfd >= 0 && !status) fds[n++] = {pidfd, POLLIN, 0};
    int ms = poll_ms(limit - now);
    if (pidfd < 0 && !status) ms = std::min(ms, static_cast<int>(kNoPidfdTick.count()));
    if (poll(fds, n, ms) < 0 && errno != EINTR) break;

    if (to_child >= 0) {
      const ssize_t k = ::write(to_child, input.data(), input.size());
      if (k > 0) input.remove_prefix(static_cast<size_t>(k));
      if (k < 0 && errno == EPIPE) broke_pipe = true;
      const bool retry = k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
      if (input.empty() || (k < 0 && !retry)) {
        close(to_child);
        to_child = -1;
      }
    }
    bool got = false;
    if (from_out >= 0 && !read_available(from_out, result.out, got)) {
      close(from_out);
      from_out = -1;
    }
    if (from_err >= 0 && !read_available(from_err, result.err, got)) {
      close(from_err);
      from_err = -1;
    }
  }

  for (int fd : {to_child, from_out, from_err, pidfd}) {
    if (fd >= 0) close(fd);
  }
  if (broke_pipe && !pipe_signal_was_pending) {
    const timespec no_wait{};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);

  kill(-pid, SIGKILL);  // anything the program left behind in its session
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.status = status ? *status : status_from_wait(wait_status);
  return result;
}

std::string read_proc_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string all;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) all.clear();
      break;
    }
    all.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return all;
}

}  // namespace lumen::test
