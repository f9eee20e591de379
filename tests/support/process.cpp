#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace lumen::test {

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

namespace {

std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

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

}  // namespace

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
  if (options.file_size_blocks >= 0) {
    launch.argv.insert(launch.argv.end(), {"/bin/sh", "-c",
                                           "trap '' XFSZ; ulimit -f " + std::to_string(options.file_size_blocks) +
                                               "; exec \"$0\" \"$@\""});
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

pid_t spawn(Launch& launch, const std::function<void()>& place) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    place();
    exec_child(launch);
  }
  return pid;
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
  // A session of its own: no controlling terminal, whatever the test runner has.
  const pid_t pid = spawn(launch, [&] {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
  });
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

pid_t spawn_piped(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                  std::string_view input) {
  Launch launch = prepare(program, args, options);
  launch.point();
  int in[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool ready = null >= 0 && ::write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(in[1]);
  if (!ready) {
    close(in[0]);
    if (null >= 0) close(null);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(in[0], 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    exec_child(launch);
  }
  close(in[0]);
  close(null);
  return pid;
}

bool session_asleep(pid_t session) {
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
      long ppid = 0, pgrp = 0, session_id = 0;
      if (!(fields >> state >> ppid >> pgrp >> session_id)) continue;
      if (session_id != session) break;  // every task of a process shares its session
      if (state == 'R' || state == 'D') return false;
    }
  }
  return true;
}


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
