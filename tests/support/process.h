// Starting the programs under test: the environment and working directory a
// run gets, faketime, the fork and exec, runs on pipes, and what /proc tells
// about a running process. Every child of the tests starts through prepare()
// and exec_child(): TerminalRun (terminal_run.h) on a pseudo-terminal, the
// host fixture's doors and clients (host_caller.h) through spawn().
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::test {

struct RunOptions {
  std::string dir;                     // working directory of the child (required)
  std::string locale = "C.UTF-8";      // LC_ALL and LANG; a non-UTF-8 codeset ("C") means the child prints CP437 bytes
  std::string faketime;                // when non-empty, run under faketime starting at this time, e.g. "1993-12-25 12:00:00"
  std::vector<std::string> env;        // extra NAME=VALUE entries, applied last
  int rows = 25, cols = 80;            // the terminal's size, for a run on a pseudo-terminal
  // With 0 or more: the program is started through /bin/sh with SIGXFSZ
  // ignored and `ulimit -f` at this many 512-byte blocks, so that a write
  // past it fails as on a full disk. (The limit is set inside the faketime
  // wrapper, whose own files must not be limited.)
  int file_size_blocks = -1;
};

// "C.UTF-8", "en_US.utf8" -> true; "C", "POSIX", "en_US.ISO-8859-1" -> false.
bool utf8_codeset(std::string_view locale);

// Everything a child needs, built before fork so that the child only makes
// system calls (the parent may have threads).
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

// The launch of `program` (a path, or a name looked up in PATH) with `args`:
// the test's environment with LC_ALL, LANG and TERM set and `options.env`
// applied, under faketime when asked. Throws std::invalid_argument without a
// directory. Call point() on the result once it is where it stays.
Launch prepare(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);

// In the forked child with its fds in place: default signal handling, the
// working directory, then exec; on failure a line on stderr and _exit(127).
[[noreturn]] void exec_child(Launch& launch);

// Forks a child for `launch` (point() called) in a session of its own:
// `place` puts its descriptors in place (system calls only), then
// exec_child runs it. The pid, or -1 when fork fails (errno says why).
pid_t spawn(Launch& launch, const std::function<void()>& place);

struct PipedResult {
  int status;  // exit status, 128+signal when killed
  std::string out, err;
};
// Runs the program with stdin from a pipe holding `input` (then closed) and
// stdout/stderr captured; for runs without a terminal. Waits up to 30 s.
PipedResult run_piped(std::string program, std::vector<std::string> args, const RunOptions& options,
                      std::string_view input);

// Starts the program with stdin from a pipe holding `input` (at most one pipe
// buffer, then closed) and stdout and stderr thrown away, and returns its pid
// at once (-1 when it could not be started); the caller signals and reaps it.
// Safe to call from several threads at once.
pid_t spawn_piped(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                  std::string_view input);

// Exit status from waitid / waitpid: the code, or 128+signal when killed.
int status_from_siginfo(const siginfo_t& info);
int status_from_wait(int status);

// A descriptor that polls readable once the child has exited; -1 where the kernel has none.
int open_pidfd(pid_t pid);
// How often an exit is looked for when there is no pidfd.
constexpr std::chrono::milliseconds kNoPidfdTick{20};

void write_all(int fd, std::string_view text);
void set_nonblocking(int fd);
// A poll() timeout in whole milliseconds, rounded up, never negative.
int poll_ms(std::chrono::steady_clock::duration d);
// Reads what is available; false at end of file or on an error other than EAGAIN.
// `got` is set when anything was read.
bool read_available(int fd, std::string& into, bool& got);

// The whole of a /proc file such as "/proc/PID/stat", or "" when it cannot
// be read. A process may end between the open and the read, which then fails
// with ESRCH; that must read as "gone", not throw.
std::string read_proc_file(const std::string& path);
// True when no task of any process in session `session` is running or in
// uninterruptible sleep.
bool session_asleep(pid_t session);
// The largest VmHWM (peak resident set, KiB) of `pid` and its descendants;
// nullopt when `pid` is gone.
std::optional<long> peak_rss_of_tree(pid_t pid);

}  // namespace lumen::test
