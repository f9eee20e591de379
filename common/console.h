// The text console: colours, cursor, printing and keyboard input on an ANSI
// terminal, holding CP437 throughout.
//
// Escape sequences emitted:
//   CSI 0;[1;][5;]3f;4b m / CSI 0;...;10b m   colours (SGR), see set_colour
//   CSI row;col H                              locate, and cls's home
//   CSI 2 J                                    cls
// Everything else written is text (CP437, or its UTF-8 form when the locale's
// codeset is UTF-8), CR LF to end a line, and BS blank BS to erase an echo.
#pragma once

#include <string>
#include <string_view>

#include "common/keys.h"

namespace lumen {

// Owns the terminal for the program's life: sets raw mode on a terminal
// stdin (no echo, no line editing, no signal keys) and restores the saved
// state on every way out: destruction, exit, Ctrl-C, SIGTERM, SIGHUP.
// Decides from the locale whether output is translated to UTF-8.
class Terminal {
 public:
  Terminal();
  // For tests: a console on the given descriptors, never in raw mode.
  Terminal(int in_fd, int out_fd, bool utf8);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

// Colours are DOS palette numbers: foreground 0-31 (16-31 blink), background 0-15.
void set_colour(int fg, int bg);
void set_colour(int fg);  // leaves the background as it is
void locate(int row, int col);
void cls();  // clears to the current colours, cursor to row 1, column 1

void print(std::string_view text);         // then to the start of the next line
void print_inline(std::string_view text);  // cursor stays after the text
void print_number(float x);                // " 5 " style, then the next line

// `text` followed by blanks up to `width` columns, as a bar across the screen
// is printed; a longer text stays whole.
std::string padded(std::string_view text, std::size_t width = 80);

// Prints the prompt, reads one line with echo up to Enter and returns it
// without the Enter; the cursor then moves to the next line.
std::string line_input(std::string_view prompt);

// A key if one arrives within a short while, otherwise "". Blocks in poll(2)
// meanwhile, so a loop around it uses no CPU.
Key poll_key();
// Waits for a key and returns its first character.
Key wait_key();

// Writes the bytes of a screen file unchanged apart from the character-set
// translation. The cursor is unknown afterwards, and the colours the file
// left are replaced by the program's own before it prints again.
void show_screen_bytes(std::string_view cp437);

// Sends everything printed so far to the terminal.
void flush_output();

// The name error lines begin with, e.g. "LUMEN-3".
void set_program_name(std::string_view name);
const std::string& program_name();

// Sends what is pending and gives the terminal its saved state back, so that
// a line written on stderr afterwards ends as the terminal normally ends it.
void release_terminal();

// Ends the program: output flushed, terminal restored.
[[noreturn]] void end_program(int status);

}  // namespace lumen
