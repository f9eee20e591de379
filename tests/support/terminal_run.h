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

  // The waits pump the child's output until what they look for is there, and
  // return as soon as it is: true then, false when `timeout` passes first or
  // the child has ended (all its output in) without it. A test waits for
  // the last thing a step draws (the cursor where a prompt leaves it, say)
  // and then asserts on the screen as usual. `kPatience`, their bound
  // unless a test says otherwise, is long enough that a slow or loaded
  // machine never fails a correct program; only a wrong one waits it out.
  static constexpr std::chrono::milliseconds kPatience{std::chrono::seconds(15)};

  // The cells from (row, col) read `utf8`.
  bool wait_for_text(int row, int col, std::string_view utf8, std::chrono::milliseconds timeout = kPatience);
  // `utf8` stands anywhere on the screen (within a row).
  bool wait_for_screen_text(std::string_view utf8, std::chrono::milliseconds timeout = kPatience);
  // The cursor is at (row, col).
  bool wait_for_cursor(int row, int col, std::chrono::milliseconds timeout = kPatience);
  // `condition` holds; it may look at more than the screen (a file the
  // child writes), so it is also looked at every so often without output.
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);
  // `condition` holds and then the child waits for its next key: every
  // process of its session asleep, and still so a moment later with nothing
  // more printed (the end of what was printed with what `condition` saw is
  // in). For a step whose last drawing is not known exactly (a screen that
  // begins with the title the condition looks for), and before checking
  // that something was not printed. True also when the child has ended with
  // `condition` holding.
  bool wait_for_input(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);
  // Pumps output until the child has exited, or every process of its session is
  // sleeping (blocked, e.g. waiting for input) and no output arrived for ~150 ms;
  // gives up after ~5 s. For a check that nothing more arrives (a prompt that
  // must not be drawn again); to wait for a screen, wait for what it shows.
  void settle();
  // Exit status (128+signal when killed), or nullopt if still running at the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = kPatience);
  bool running();

  // The screen as drawn so far, and shortcuts to read it (see ScreenModel).
  const ScreenModel& screen_model() const { return screen_; }
  std::string text(int row, int col, int length) const { return screen_.text(row, col, length); }
  std::string row_text(int row) const { return screen_.row_text(row); }
  std::string screen() const { return screen_.screen(); }
  int fg(int row, int col) const { return screen_.fg(row, col); }
  int bg(int row, int col) const { return screen_.bg(row, col); }
  bool default_bg(int row, int col) const { return screen_.default_bg(row, col); }
  bool default_fg(int row, int col) const { return screen_.default_fg(row, col); }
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
