// Runs a program on a fresh pseudo-terminal and draws what it prints on a
// ScreenModel, so tests can check characters and colours by row and column.
// How the program is started (environment, locale, faketime) is process.h's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/screen_model.h"

namespace lumen::test {

// One child process on its own pseudo-terminal (its controlling terminal, stdin
// and stdout); its stderr goes to a separate pipe. Nothing is ever answered
// back to the child: only send() writes to it.
class TerminalRun {
 public:
  TerminalRun(std::string program, std::vector<std::string> args, RunOptions options);
  ~TerminalRun();  // SIGKILLs the child's process group if still there, reaps the child, closes fds
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Bytes typed by the caller, written to the pty master.
  void send(std::string_view bytes);
  // Closes the master side, like a dropped carrier; the child's session gets SIGHUP.
  void hang_up();

  // Pump output until the cells from (row, col) read `utf8`, or the timeout passes,
  // or the child has exited and all its output is in.
  bool wait_for_text(int row, int col, std::string_view utf8,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Pumps output until the child has exited, or every process of its session is
  // sleeping (blocked, e.g. waiting for input) and no output arrived for ~150 ms;
  // gives up after ~5 s.
  void settle();
  // Exit status (128+signal when killed), or nullopt if still running at the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool running();

  // The screen as drawn so far, and shortcuts to read it (see ScreenModel).
  const ScreenModel& screen_model() const { return screen_; }
  std::string text(int row, int col, int length) const { return screen_.text(row, col, length); }
  std::string row_text(int row) const { return screen_.row_text(row); }
  std::string screen() const { return screen_.screen(); }
  int fg(int row, int col) const { return screen_.fg(row, col); }
  int bg(int row, int col) const { return screen_.bg(row, col); }
  bool reverse(int row, int col) const { return screen_.reverse(row, col); }
  bool own_colours(int row, int col) const { return screen_.own_colours(row, col); }
  std::pair<int, int> cursor() const { return screen_.cursor(); }

  // The peak resident set size in KiB of the running child (or, under a
  // wrapper such as faketime, of its largest descendant) so far, from
  // /proc; nullopt once it has ended. (An exited child's rusage would not
  // do: it counts the test process's own pages, copied by fork.)
  std::optional<long> peak_rss_kib();

  const std::string& output() const;   // every byte the child printed to the terminal, raw
  std::string error_output();          // what the child wrote on stderr so far
  pid_t pid() const;

 private:
  bool pump(std::chrono::milliseconds timeout);
  bool check_exit();
  void drain();
  void read_error_pipe();

  pid_t pid_ = -1;
  int master_ = -1;
  int error_pipe_ = -1;
  int pidfd_ = -1;
  bool master_eof_ = false;
  bool drained_ = false;
  std::optional<int> status_;
  std::string output_;
  std::string error_;
  ScreenModel screen_;
};

// What the screen of `run` shows and what its child wrote on stderr, for a
// failure message: a step that never came then says what came instead.
std::string screen_report(TerminalRun& run);

}  // namespace lumen::test
