// The caller's line: raw mode on a terminal input, reading and writing the
// caller's bytes (through the telnet layer where the line has one), and the
// questions put to the caller's terminal at the start. Its saved state is
// given back by every way out (ways_out.h). The console (console.h) reads
// and writes the caller only through it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "line/caller_line.h"
#include "line/ways_out.h"

namespace lumen {

// Starts the terminal on the caller's line for the rest of the program:
// sets raw mode on a terminal input (no echo, no line editing, no signal
// keys) and installs the signal handlers. With a telnet mode on the line it
// speaks telnet: negotiating, it greets the client into character mode with
// the door's echo, answers its commands and doubles every 0xFF byte sent;
// either way it removes commands from the input. With `ask_terminal` it asks
// the caller's terminal which character set it shows, its size and its kind;
// caller_line() then holds the answers.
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

// True when the end of the caller's input means the caller has gone (a
// socket, a terminal); false on a pipe, a file or /dev/null, from a host
// that hands the door no input.
bool input_end_is_hang_up();

enum class Input { bytes, timeout, ended };

// Waits up to `timeout` (for ever without one) for bytes from the caller and
// appends them to `into`. `ended` once the caller is gone (end of input, or a
// read error on a line that dropped); it stays so.
Input read_input(std::string& into, std::optional<std::chrono::milliseconds> timeout);

// Writes every byte to the caller. A connection that is gone is a hang-up:
// the program ends quietly. While the line is full, the caller's input is
// read: a Ctrl-C ends the program at once (interrupt()), the end of the
// input on a socket or a terminal is a hang-up, and other typing is kept
// for read_input, up to kTypeAhead bytes.
void write_output(std::string_view bytes);

// From now on a line that takes no byte of what is written for `limit` (a
// caller who stopped reading) is a hang-up too; zero waits for ever.
void set_stall_limit(std::chrono::milliseconds limit);

}  // namespace lumen
