// The caller's connection and every way out of the program.
//
// One place owns the terminal: it sets raw mode on a terminal stdin and gives
// the saved state back however the program ends (a normal end, an error line,
// Ctrl-C, a hang-up, SIGTERM, an uncaught exception, a crash). The console
// (console.h) reads and writes the caller only through it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace lumen {

struct FileError;

// Where the caller is and how to speak to them.
struct Connection {
  // On a socket: whether the door is the caller's telnet server, or a host
  // in between decoded telnet already. On a pty or a pipe a host is always
  // in between, and telnet commands in the input are only removed.
  enum class Telnet { on, off };
  enum class Charset {
    locale,  // UTF-8 when the locale's codeset is, else CP437
    cp437,
    utf8,
    probe,   // ask the caller's terminal at start
  };
  // The caller's descriptor when it is a socket (inherited, or named in a
  // drop file); -1: stdin and stdout, which may be a socket too.
  int socket = -1;
  Telnet telnet = Telnet::on;
  Charset charset = Charset::locale;
};

// Owns the terminal for the program's life: sets raw mode on a terminal stdin
// (no echo, no line editing, no signal keys), installs the signal handlers and
// decides the caller's character set. On a socket it speaks telnet: greets the
// client into character mode with the door's echo, removes commands from the
// input, answers them, and doubles every 0xFF byte sent.
class Terminal {
 public:
  explicit Terminal(const Connection& connection = {});
  // For tests: a console on the given descriptors, never in raw mode.
  Terminal(int in_fd, int out_fd, bool utf8);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

// True when `fd` is an open socket.
bool is_socket(int fd);

// True when the caller's terminal takes UTF-8 (CP437 is translated for it).
bool caller_takes_utf8();

// True when the caller's own side echoes what is typed: a telnet client
// that refused the door's echo or turned it off (a client in line mode).
// The console then leaves typed characters to it.
bool caller_echoes_typing();

enum class Input { bytes, timeout, ended };

// Waits up to `timeout_ms` (for ever when negative) for bytes from the caller
// and appends them to `into`. `ended` once the caller is gone (end of input,
// or a read error on a line that dropped); it stays so.
Input read_input(std::string& into, int timeout_ms);

// Writes every byte to the caller. A connection that is gone is a hang-up:
// the program ends quietly.
void write_output(std::string_view bytes);

// From now on a line that takes no byte of what is written for `limit` (a
// caller who stopped reading) is a hang-up too; zero waits for ever.
void set_stall_limit(std::chrono::milliseconds limit);

// The name error lines begin with, e.g. "LUMEN-3".
void set_program_name(std::string_view name);
const std::string& program_name();

// Sends what is pending and gives the terminal its saved state back, so that
// a line written on stderr afterwards ends as the terminal normally ends it.
void release_terminal();

// For a wait in the kernel that has no time-out of its own (a lock wait):
// from `deadline` on, and every 50 ms after it until stopped, such a wait
// ends with EINTR, so a signal that came just before the wait began only
// puts the end off to the next. The terminal's own timer and signal do it
// (the stall timer's signal, whose handler does nothing), so no other
// handler or timer is touched. False, with nothing armed, when no timer can
// be had; stopping is false if the timer could neither be stopped nor
// deleted.
bool interrupt_waits_from(std::chrono::steady_clock::time_point deadline);
bool stop_interrupting_waits();

// Ends the program: output flushed, terminal restored.
[[noreturn]] void end_program(int status);

// The caller hung up: ends quietly with status 0, writing nothing more.
[[noreturn]] void hang_up();

// Ctrl-C: ends the program at once, as Ctrl-Break did, writing nothing more;
// the program dies by SIGINT (status 130 from a shell).
[[noreturn]] void interrupt();

// Prints "<program>: <file>: <reason>" on stderr and ends with status 1.
[[noreturn]] void end_with_error(const FileError& error);

// Prints "<program>: <what>" on stderr and ends with status 1: the last
// catch, for a failure that is no file error (out of memory, say).
[[noreturn]] void end_with_error(std::string_view what);

}  // namespace lumen
