// The caller's line and every way out of the program.
//
// One place owns the terminal and the signals: it sets raw mode on a
// terminal input and gives the saved state back however the program ends (a
// normal end, an error line, Ctrl-C, a hang-up, SIGTERM, an uncaught
// exception, a crash), and each of those ways out also removes the temporary
// file of an unfinished rewrite and gives an unused turn back. The console
// (console.h) reads and writes the caller only through it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/caller_line.h"

namespace lumen {

struct FileError;

// Starts the terminal on the caller's line for the rest of the program:
// sets raw mode on a terminal input (no echo, no line editing, no signal
// keys) and installs the signal handlers. With a telnet mode on the line it
// speaks telnet: negotiating, it greets the client into character mode with
// the door's echo, answers its commands and doubles every 0xFF byte sent;
// either way it removes commands from the input. With `ask_terminal` it asks
// the caller's terminal which character set it shows. Then it starts the
// console on the line as it stands.
void start_terminal(const CallerLine& line);

// For tests: the terminal on `line` as start_terminal starts it, but with no
// raw mode and no signal handlers; the short form has no telnet layer.
void attach_terminal(const CallerLine& line);
void attach_terminal(int in_fd, int out_fd, Charset charset);

// The caller's line as it stands now: a window size the client sent since
// the start is in it.
const CallerLine& caller_line();

// True when `fd` is an open socket.
bool is_socket(int fd);

// True when the caller's own side echoes what is typed: a telnet client
// that refused the door's echo or turned it off (a client in line mode).
// The console then leaves typed characters to it.
bool caller_echoes_typing();

enum class Input { bytes, timeout, ended };

// Waits up to `timeout` (for ever without one) for bytes from the caller and
// appends them to `into`. `ended` once the caller is gone (end of input, or a
// read error on a line that dropped); it stays so.
Input read_input(std::string& into, std::optional<std::chrono::milliseconds> timeout);

// Writes every byte to the caller. A connection that is gone is a hang-up:
// the program ends quietly.
void write_output(std::string_view bytes);

// From now on a line that takes no byte of what is written for `limit` (a
// caller who stopped reading) is a hang-up too; zero waits for ever.
void set_stall_limit(std::chrono::milliseconds limit);

// The name error lines begin with, e.g. "LUMEN-3".
void set_error_line_name(std::string_view name);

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
