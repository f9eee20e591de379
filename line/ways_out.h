// Every way out of a program: a normal end, an error line, Ctrl-C, a
// hang-up, SIGTERM and the other signals that end a program, an uncaught
// exception, a crash. Each way out runs the cleanups registered here (the
// units above register what must be undone: an unfinished rewrite's
// temporary file, a turn whose screen never went out), then gives the
// caller's terminal its saved state back. The signal handlers run the same
// cleanups, so each must be async-signal-safe.
#pragma once

#include <string_view>

namespace lumen {

struct FileError;

using Cleanup = void (*)() noexcept;

// How the program ended, as every way out tells the ending note.
enum class Ending {
  done,     // the program's own end, after the caller's last Enter
  quit,     // the caller quit (Easel's Q)
  hang_up,  // the caller hung up: the line dropped, or SIGHUP
  idle,     // no key for the idle limit
  time_up,  // the caller's time on the board ran out
  ctrl_c,   // the caller typed Ctrl-C
  error,    // an error line: the detail is the line in full
  signal,   // another signal (SIGTERM, a crash): the detail is its name
};

// Told first by every way out, once however many follow one another, with
// `detail` as Ending says. The signal handlers call it too, so it must be
// async-signal-safe.
using EndingNote = void (*)(Ending why, std::string_view detail) noexcept;
void set_ending_note(EndingNote note);

// Adds `cleanup` to those every way out runs, in the order they were added
// (once however often it is added; room for eight).
void at_every_way_out(Cleanup cleanup);

// The terminal's saved state, given back last on every way out, after what
// is pending was sent (an orderly end) or dropped (a hang-up, Ctrl-C).
void set_terminal_restore(Cleanup restore);

// What is printed but not yet sent (the console's buffer): `send` sends it,
// `drop` forgets it.
void set_pending_output(void (*send)(), void (*drop)());

// `bytes` (static, a few bytes of ASCII) are the last written to `fd` on
// every way out but a lost line: after what is pending on an orderly end,
// alone after Ctrl-C or a signal. Written only when the line has room at
// once, so a stalled line never holds the end up.
void set_farewell(int fd, std::string_view bytes);

// Installs the signal handlers and the exit hook of every way out. SIGPIPE
// and SIGXFSZ are ignored: a closed line and a file-size limit show up as
// failed writes instead.
void install_way_out_handlers();

// The name error lines begin with, e.g. "LUMEN-3".
void set_error_line_name(std::string_view name);

// Sends what is pending and gives the terminal its saved state back, so that
// a line written on stderr afterwards ends as the terminal normally ends it.
void release_terminal();

// Ends the program: the cleanups run, output flushed, terminal restored.
// The ending note hears `why` (Ending::done by default).
[[noreturn]] void end_program(int status);
[[noreturn]] void end_program(int status, Ending why);

// The caller hung up: ends quietly with status 0, writing nothing more.
[[noreturn]] void hang_up();

// No key for the idle limit: ends as a hang-up does.
[[noreturn]] void idle_out();

// The connection went while output was on its way: what is pending is
// dropped, then the program ends as for a hang-up.
[[noreturn]] void line_gone();

// Ctrl-C: ends the program at once, as Ctrl-Break did, writing nothing more;
// the program dies by SIGINT (status 130 from a shell).
[[noreturn]] void interrupt();

// Prints "<program>: <file>: <reason>" on stderr and ends with status 1.
[[noreturn]] void end_with_error(const FileError& error);

// Prints "<program>: <what>" on stderr and ends with status 1: the last
// catch, for a failure that is no file error (out of memory, say).
[[noreturn]] void end_with_error(std::string_view what);

// The same with two forms of the line: `shown` on stderr, which the caller
// may see (no path of the server's in it), and `whole` for the ending note.
[[noreturn]] void end_with_error(std::string_view shown, std::string_view whole);

}  // namespace lumen
