// The text console: colours, cursor, printing and keyboard input on an ANSI
// terminal. Texts are CP437; they go out as CP437 or in their UTF-8 form,
// as the caller's line takes them.
//
// Escape sequences emitted:
//   CSI 0;[1;][5;]3f;4b m / CSI 0;...;10b m   colours (SGR), see set_colour
//   CSI row;col H                              locate, and cls's home
//   CSI 2 J                                    cls
//   ESC 7, ESC 8                               save and restore the cursor around a
//                                              note at a wait, where it is not known
//   CAN                                        cancels a screen's unfinished sequence
//                                              before the last line
// (and whatever show_prompt_bytes is given: the page prompt's reverse video,
// CSI 2 K, CSI n C)
// Everything else written is text (CP437, or its UTF-8 form for a caller
// whose line takes UTF-8), CR LF to end a line, and BS blank BS to erase an
// echo.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "line/keys.h"
#include "line/terminal.h"

namespace lumen {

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
// Waits for a key and returns it whole. Blocks in poll(2) without waking,
// except while an ESC waits to be told from the start of a sequence.
Key next_key();

// Writes the bytes of a screen file unchanged apart from the character-set
// translation. The cursor is unknown afterwards, and the colours the file
// left are replaced by the program's own before it prints again.
void show_screen_bytes(std::string_view cp437);

// The same for screen bytes that are in the caller's character set already
// (a UTF-8 screen for a UTF-8 caller): sent without translation.
void show_screen_bytes_as_is(std::string_view bytes);

// Writes bytes of the program's own that stand among a screen's bytes (the
// prompt at a page's end: ASCII, and sequences) at once, after everything
// printed so far: neither paced nor translated. The cursor and colours are
// unknown afterwards, as after a screen.
void show_prompt_bytes(std::string_view ascii);

// The answer at a page's prompt: the next page, or the rest of the screen
// skipped.
enum class PageAnswer { next, skip };

// Shows `prompt` as show_prompt_bytes does and waits for the caller's answer:
// Enter or Space the next page, N or Q the rest skipped; other keys do
// nothing. Ctrl-C and a hang-up end the program here as at every prompt.
PageAnswer page_prompt_answer(std::string_view prompt);

// `bytes` (ASCII sequences) go out just before the next clear screen: a
// terminal mode that must last as long as the screen that set it. With
// `yes`, they also go out on every way out before then, ahead of the reset
// colours (a font the host's next screen must not be drawn in).
enum class AlsoAtTheEnd { no, yes };
void before_next_clear(std::string_view bytes, AlsoAtTheEnd also = AlsoAtTheEnd::no);

// A note of the program's own at a wait (the minute left): `text` on the
// bottom row of the caller's terminal from column 1, in yellow on blue, then
// the cursor and colours as they were, so that the wait goes on undisturbed.
void show_bottom_row_note(std::string_view text);

// The last line before the program ends (the time is up): what is printed
// but not yet sent is dropped, a sequence a screen left unfinished is
// cancelled (CAN), and `text` goes out in yellow on black on a row of its
// own.
void show_last_line(std::string_view text);

// Where a screen shown now begins: the parameters of the SGR sequence of
// its colours ("0;1;33;44", the console's own), "" when the last screen's
// bytes left them unknown; and the cursor's row, 1 when unknown.
struct ScreenStart {
  std::string colours;
  int row = 1;
};
ScreenStart screen_start();

// Screens are drawn at `bits_per_second` (ten bits a byte, as a modem sends
// them) from now on; 0 sends them as fast as the line takes them.
void set_modem_speed(int bits_per_second);

// From now on, no key for `limit` at any prompt, wait or menu ends the
// program as a hang-up does, and so does a line that takes no byte of what is
// sent for that long; zero waits for ever.
void set_idle_limit(std::chrono::seconds limit);

// Tells the console that a new screen begins: a key that asked for the rest
// of the last screen at once does not hurry this one.
void start_screen();

// Sends everything printed so far to the terminal.
void flush_output();

// Drops what is printed but not yet sent: the connection is gone.
void discard_output();

// Starts the console afresh on the caller's line (start-up calls it once the
// terminal has started): text in the line's character set, default colours,
// cursor at row 1, column 1, nothing typed ahead. From then on every orderly
// way out sends what is printed, and a hang-up drops it.
void attach_console(const CallerLine& line);

}  // namespace lumen
