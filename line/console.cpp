#include "line/console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include "art/cp437.h"
#include "line/pacing.h"
#include "line/time_left.h"

namespace lumen {
namespace {

// SGR 0: the terminal's own colours, the last bytes of every way out.
constexpr std::string_view kDefaultColours = "\x1b[0m";

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kFlushAt = 1 << 16;
// Large screens go to a UTF-8 terminal in pieces of about this many bytes
// of UTF-8: as few writes as a plain file copy makes.
constexpr std::size_t kUtf8Piece = 1 << 17;
// A piece goes out once less room than this is left in it.
constexpr std::size_t kUtf8PieceSlack = 1 << 12;
// Paced bursts and short screens are translated this many bytes at a time.
constexpr std::size_t kTranslatePiece = 1 << 10;
// poll_key's wait: short enough to feel like a poll, long enough to idle.
constexpr std::chrono::milliseconds kPollWait{250};

struct Console {
  bool utf8 = false;
  std::string buffer;
  std::unique_ptr<char[]> translated;  // room for one translated burst of a paced screen
  // A large screen's UTF-8, gathered into pieces of kUtf8Piece bytes. What
  // it holds was printed before anything in `buffer`.
  std::unique_ptr<char[]> utf8_piece;
  std::size_t utf8_held = 0;
  bool screen_as_is = false;  // the screen bytes being shown are the caller's already
  int fg = 7;
  int bg = 0;
  int row = 1;
  int col = 1;             // 1-80; with wrap_pending the next character wraps
  bool wrap_pending = false;
  bool cursor_known = true;
  // A screen file leaves the terminal in colours of its own; ours are sent
  // again before the next text we print.
  bool colours_known = true;
  KeyDecoder decoder;
  Clock::time_point last_byte{};
  std::string typed;  // bytes read, not yet decoded
  // No key for this long at a prompt ends the program as a hang-up (zero:
  // wait for ever).
  std::chrono::seconds idle_limit{0};
  std::string before_clear;  // sent just before the next clear screen
  int out = 1;                // the caller's output, for the farewell
  bool farewell_set = false;  // something was sent: the way out resets the colours
  std::string at_end;         // of before_clear, what also goes out on a way out
  // What every way out sends last: at_end and the reset colours, in plain
  // storage for the signal handlers.
  char farewell[128] = {};
  // A caller without ANSI: no colours, no cursor moves; a clear screen is
  // a form feed and rows follow one another.
  bool plain = false;
};

Console& console() {
  static Console state;
  return state;
}

// Everything the console sends goes through here. Once anything was sent,
// whatever colours a screen left, every way out resets them, so that the
// host's next line is drawn in the terminal's own; a terminal that was
// never written to is left as it is.
void set_console_farewell() {
  Console& c = console();
  const std::size_t size = std::min(c.at_end.size(), sizeof c.farewell - kDefaultColours.size());
  c.at_end.copy(c.farewell, size);
  kDefaultColours.copy(c.farewell + size, kDefaultColours.size());
  set_farewell(c.out, std::string_view(c.farewell, size + kDefaultColours.size()));
}

void send_to_caller(std::string_view bytes) {
  Console& c = console();
  if (!c.farewell_set && !bytes.empty() && !c.plain) {
    c.farewell_set = true;
    set_console_farewell();
  }
  write_output(bytes);
}

// A screen goes out in pieces of this size (as TYPE reads them), and between
// them the console looks for a Ctrl-C the caller typed meanwhile.
constexpr std::size_t kScreenPiece = 1 << 17;

// Takes what the caller typed so far into the decoder.
void take_typed() {
  Console& c = console();
  if (c.typed.empty()) return;
  c.decoder.feed(c.typed);
  c.typed.clear();
  c.last_byte = Clock::now();
}

// While a screen is sent: a Ctrl-C typed meanwhile ends the program before
// the rest goes out. Other keys wait for the next read; a hang-up is left
// for it to find. One read at most, so that a caller who floods the line
// cannot hold the screen up.
void check_for_interrupt() {
  Console& c = console();
  if (read_input(c.typed, std::chrono::milliseconds(0)) == Input::bytes) take_typed();
  if (c.decoder.holds_ctrl_c()) interrupt();
  keep_time_in_screen();
}

// A burst of a paced screen, translated for the caller's terminal.
void send_burst(std::string_view cp437) {
  Console& c = console();
  keep_time_in_screen();
  if (!c.utf8 || c.screen_as_is) {
    send_to_caller(cp437);
    return;
  }
  if (!c.translated) c.translated = std::make_unique<char[]>(cp437_utf8_bound(kTranslatePiece));
  while (!cp437.empty()) {
    const std::string_view piece = cp437.substr(0, kTranslatePiece);
    cp437.remove_prefix(piece.size());
    send_to_caller({c.translated.get(), cp437_to_utf8(piece, c.translated.get())});
  }
}

// Waits for the next burst of a paced screen: Ctrl-C ends the program at
// once; the first key is used up, since it only asks for the rest, and the
// keys typed with it wait for the next prompt, as keys typed ahead do. The
// end of the input on a socket or a terminal is the caller hanging up: the
// screen never reaches them.
WhileWaiting wait_between_bursts(std::chrono::milliseconds at_most) {
  Console& c = console();
  if (const auto time = until_time_is_up()) at_most = std::min(at_most, *time);
  switch (read_input(c.typed, at_most)) {
    case Input::ended:
      if (input_end_is_hang_up()) hang_up();
      return WhileWaiting::ended;
    case Input::timeout: return WhileWaiting::nothing;
    case Input::bytes: break;
  }
  take_typed();
  if (c.decoder.holds_ctrl_c()) interrupt();
  if (!c.decoder.next()) return WhileWaiting::nothing;
  return WhileWaiting::key;
}

// Sends the UTF-8 piece gathered so far.
void write_utf8_piece() {
  Console& c = console();
  if (c.utf8_held == 0) return;
  const std::size_t held = c.utf8_held;
  c.utf8_held = 0;
  send_to_caller({c.utf8_piece.get(), held});
}

// Sends screen bytes a piece at a time, translated for the caller's
// terminal: in the C locale straight from the caller's buffer, without a
// copy; for UTF-8 gathered into pieces of about kUtf8Piece bytes, the last
// of which may wait for the next screen bytes or the next flush. Between
// pieces a Ctrl-C typed meanwhile is looked for.
void write_screen(std::string_view cp437) {
  Console& c = console();
  if (!c.utf8 || c.screen_as_is) {
    while (!cp437.empty()) {
      const std::string_view piece = cp437.substr(0, kScreenPiece);
      cp437.remove_prefix(piece.size());
      send_to_caller(piece);
      check_for_interrupt();
    }
    return;
  }
  if (!c.utf8_piece) c.utf8_piece = std::make_unique<char[]>(kUtf8Piece);
  while (!cp437.empty()) {
    const std::size_t room = kUtf8Piece - c.utf8_held;
    if (room < kUtf8PieceSlack) {
      write_utf8_piece();
      check_for_interrupt();
      continue;
    }
    // As much as fits whatever it holds: a CP437 byte takes at most three.
    const std::size_t take = std::min(cp437.size(), (room - 1) / 3);
    c.utf8_held += cp437_to_utf8(cp437.substr(0, take), c.utf8_piece.get() + c.utf8_held);
    cp437.remove_prefix(take);
  }
}

void emit(std::string_view bytes) {
  Console& c = console();
  c.buffer.append(bytes);
  if (c.buffer.size() >= kFlushAt) flush_output();
}

// CP437 text, translated for a UTF-8 terminal.
void emit_cp437(std::string_view cp437) {
  Console& c = console();
  if (c.utf8 && !c.screen_as_is) {
    append_cp437_as_utf8(c.buffer, cp437);
  } else {
    c.buffer.append(cp437);
  }
  if (c.buffer.size() >= kFlushAt) flush_output();
}

// Moves the tracked cursor over `count` printed characters.
void advance(std::size_t count) {
  Console& c = console();
  if (count == 0) return;
  if (c.wrap_pending) {
    c.wrap_pending = false;
    c.col = 1;
    c.row = std::min(c.row + 1, kRows);
  }
  std::size_t col = static_cast<std::size_t>(c.col) + count - 1;
  std::size_t wraps = (col - 1) / kColumns;
  c.row = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(c.row) + wraps, kRows));
  c.col = static_cast<int>((col - 1) % kColumns + 1);
  c.col += 1;
  if (c.col > kColumns) {
    c.col = kColumns;
    c.wrap_pending = true;
  }
}

void emit_colours();

void new_line() {
  Console& c = console();
  if (c.cursor_known && c.wrap_pending && c.row < kRows) {
    // The text ended in the last column. Terminals differ in whether the
    // cursor already moved on, so go to the next row explicitly instead of
    // risking an empty row.
    locate(c.row + 1, 1);
    return;
  }
  if (!c.colours_known) emit_colours();  // a scrolled-in row takes our background
  emit("\r\n");
  c.row = std::min(c.row + 1, kRows);
  c.col = 1;
  c.wrap_pending = false;
}

const char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The parameters of the SGR sequence of the current colours: 0;[1;][5;]3f;4b
// (or 10b for a bright background).
std::string colour_sgr_parameters() {
  const Console& c = console();
  std::string sgr = "0;";
  if (c.fg & 8) sgr += "1;";
  if (c.fg & 16) sgr += "5;";
  sgr += '3';
  sgr += kAnsiColour[c.fg & 7];
  sgr += ';';
  sgr += (c.bg & 8) ? "10" : "4";
  sgr += kAnsiColour[c.bg & 7];
  return sgr;
}

void emit_colours() {
  Console& c = console();
  c.colours_known = true;
  if (c.plain) return;
  emit("\x1b[" + colour_sgr_parameters() + "m");
}

// Text the program prints, in the program's current colours.
void emit_text(std::string_view cp437) {
  if (cp437.empty()) return;  // an empty prompt puts nothing on the line, not even colours
  if (!console().colours_known) emit_colours();
  emit_cp437(cp437);
}

// The next key, waiting at most `limit` (for ever without one). Returns
// nullopt when the limit passed. Ends the program on hang-up and Ctrl-C.
std::optional<Key> read_key(std::optional<std::chrono::milliseconds> limit) {
  Console& c = console();
  flush_output();
  const auto deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
  const bool idle_ends = c.idle_limit.count() > 0;
  auto idle_deadline = Clock::now() + c.idle_limit;
  for (bool ended = false;;) {
    keep_time_at_wait();
    if (auto key = c.decoder.next()) {
      if (*key == "\x03") interrupt();
      return key;
    }
    if (ended) {
      c.decoder.elapse(escape_timeout);
      if (auto key = c.decoder.next()) return key;
      hang_up();
    }
    const auto now = Clock::now();
    std::optional<std::chrono::milliseconds> timeout;
    const auto at_most = [&timeout](Clock::duration left) {
      const auto bound = std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
      timeout = timeout ? std::min(*timeout, bound) : bound;
    };
    if (deadline) at_most(*deadline - now);
    if (c.decoder.incomplete()) at_most(c.last_byte + escape_timeout - now);
    if (const auto time = until_time_matters()) at_most(*time);
    if (idle_ends) {
      if (now >= idle_deadline) idle_out();  // the caller left the line open and went away
      at_most(idle_deadline - now);
    }
    switch (read_input(c.typed, timeout)) {
      case Input::bytes:
        take_typed();  // only a key restarts the idle clock: a NUL or a report is no key
        continue;
      case Input::ended: ended = true; continue;
      case Input::timeout: break;
    }
    if (c.decoder.incomplete()) c.decoder.elapse(Clock::now() - c.last_byte);
    if (deadline && Clock::now() >= *deadline && !c.decoder.incomplete()) {
      if (auto key = c.decoder.next()) return key;
      return std::nullopt;
    }
  }
}

// Takes the last echoed character off the screen; `prompt` and `line` are
// what stays. Backspace cannot reach a character in the last
// column (the cursor stays on it until the next one wraps), and erasing the
// first character of a row leaves the cursor at its start instead of waiting
// at the end of the row above. With the cursor known both are set right by
// position, so the cursor stands where typing the shorter line leaves it.
void erase_echo(std::string_view prompt, std::string_view line) {
  Console& c = console();
  if (c.plain) {
    // A plain terminal's own wrap is not followed: the echo is taken back
    // within its row, as far as it goes.
    emit("\b \b");
    if (c.col > 1) --c.col;
    return;
  }
  if (c.cursor_known && c.wrap_pending) {
    locate(c.row, kColumns);
    emit(" ");
    locate(c.row, kColumns);
    return;
  }
  const bool row_emptied = c.col == 2 && c.row > 1;
  emit("\b \b");
  if (c.col > 1) --c.col;
  const std::string_view before = line.empty() ? prompt : line;
  if (c.cursor_known && row_emptied && !before.empty()) {
    // Printing the last character of the row above again leaves the cursor
    // waiting to wrap after it.
    locate(c.row - 1, kColumns);
    print_inline(before.substr(before.size() - 1));
  }
}

}  // namespace

void set_colour(int fg, int bg) {
  Console& c = console();
  c.fg = fg & 31;
  c.bg = bg & 15;
  emit_colours();
}

void set_colour(int fg) { set_colour(fg, console().bg); }

namespace {

// For a caller without ANSI: a place on another row begins a new line (a
// gap of rows one empty line), a place further along the row is reached
// with blanks, and a place behind it on the same row begins a new line too.
void locate_plain(int row, int col) {
  Console& c = console();
  if (row != c.row || col < c.col) {
    if (c.col > 1 || c.wrap_pending) emit("\r\n");
    if (row > c.row + 1) emit("\r\n");
    c.col = 1;
  }
  if (col > c.col) emit(std::string(static_cast<std::size_t>(col - c.col), ' '));
  c.row = row;
  c.col = col;
  c.wrap_pending = false;
  c.cursor_known = true;
}

}  // namespace

void locate(int row, int col) {
  Console& c = console();
  if (c.plain) {
    locate_plain(row, col);
    return;
  }
  emit("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
  c.row = row;
  c.col = col;
  c.wrap_pending = false;
  c.cursor_known = true;
}

void cls() {
  Console& c = console();
  if (!c.before_clear.empty()) {
    emit(c.before_clear);
    c.before_clear.clear();
    if (!c.at_end.empty()) {
      c.at_end.clear();
      if (c.farewell_set) set_console_farewell();
    }
  }
  emit_colours();
  emit(c.plain ? "\f" : "\x1b[2J\x1b[H");
  c.row = c.col = 1;
  c.wrap_pending = false;
  c.cursor_known = true;
}

void print_inline(std::string_view text) {
  emit_text(text);
  advance(text.size());
}

void print(std::string_view text) {
  print_inline(text);
  new_line();
}

void print_number(float x) {
  std::array<char, 32> digits;
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), x);
  std::string text(x < 0 ? "" : " ");
  if (ec == std::errc()) text.append(digits.data(), end);
  text += ' ';
  print(text);
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

std::string line_input(std::string_view prompt) {
  print_inline(prompt);
  std::string line;
  for (;;) {
    const Key key = *read_key(std::nullopt);
    if (key.size() != 1) continue;  // cursor and function keys do nothing here
    const auto b = static_cast<unsigned char>(key[0]);
    if (b == '\r' || b == '\n') break;
    // A caller whose telnet client echoes locally (line mode) sees what is
    // typed already: echoing it too would show it twice. The cursor is
    // followed all the same.
    const bool echo = !caller_echoes_typing();
    if (b == 8 || b == 127) {
      if (!line.empty()) {
        line.pop_back();
        if (echo) {
          erase_echo(prompt, line);
        } else if (console().col > 1) {
          --console().col;
          console().wrap_pending = false;
        }
      }
      continue;
    }
    if (b < 0x20) continue;  // other control keys, a lone Escape among them
    if (line.size() >= kLineLimit) continue;
    line += static_cast<char>(b);
    if (echo) {
      print_inline(key);
    } else {
      advance(key.size());
    }
  }
  new_line();
  return line;
}

Key poll_key() { return read_key(kPollWait).value_or(Key{}); }

Key wait_key() { return read_key(std::nullopt)->substr(0, 1); }

Key next_key() { return *read_key(std::nullopt); }

void show_screen_bytes(std::string_view cp437) {
  Console& c = console();
  // Unknown from the first byte on: a screen may be ended part way.
  c.cursor_known = false;
  c.colours_known = false;
  c.wrap_pending = false;
  if (pacing()) {
    flush_output();
    cp437 = send_paced(cp437, {send_burst, wait_between_bursts});
  }
  if (c.buffer.size() + cp437.size() < kFlushAt) {
    // A screen in small pieces (the filters' output) is looked at for a
    // Ctrl-C whenever a buffer-full of it has gone out, as a large piece is.
    const std::size_t before = c.buffer.size();
    emit_cp437(cp437);
    if (!cp437.empty() && c.buffer.size() <= before) check_for_interrupt();
  } else {
    flush_output();
    write_screen(cp437);
    check_for_interrupt();
  }
}

void show_screen_bytes_as_is(std::string_view bytes) {
  Console& c = console();
  c.screen_as_is = true;
  show_screen_bytes(bytes);
  c.screen_as_is = false;
}

void show_prompt_bytes(std::string_view ascii) {
  Console& c = console();
  flush_output();
  send_to_caller(ascii);
  c.cursor_known = false;
  c.colours_known = false;
  c.wrap_pending = false;
}

PageAnswer page_prompt_answer(std::string_view prompt) {
  show_prompt_bytes(prompt);
  for (;;) {
    const Key key = next_key();
    if (key == "\r" || key == "\n" || key == " ") return PageAnswer::next;
    if (key == "n" || key == "N" || key == "q" || key == "Q") return PageAnswer::skip;
  }
}

void before_next_clear(std::string_view bytes, AlsoAtTheEnd also) {
  Console& c = console();
  if (c.before_clear.find(bytes) == std::string::npos) c.before_clear += bytes;
  if (also == AlsoAtTheEnd::yes && c.at_end.find(bytes) == std::string::npos) {
    c.at_end += bytes;
    if (c.farewell_set) set_console_farewell();
  }
}

void show_bottom_row_note(std::string_view text) {
  Console& c = console();
  const CallerLine& line = caller_line();
  const int bottom = line.size && line.size->rows > 0 ? line.size->rows : kRows;
  // Put back by position where the console knows it; where a screen left
  // the cursor unknown, or waiting to wrap, the terminal keeps it (DECSC).
  const bool by_position = c.cursor_known && !c.wrap_pending;
  const int row = c.row, col = c.col;
  if (!by_position) emit("\x1b" "7");
  emit("\x1b[" + std::to_string(bottom) + ";1H\x1b[0;1;33;44m");
  emit_cp437(text);
  if (by_position) {
    locate(row, col);
  } else {
    emit("\x1b" "8");
    c.cursor_known = false;
  }
  emit_colours();
  flush_output();
}

void show_last_line(std::string_view text) {
  Console& c = console();
  discard_output();
  if (!c.cursor_known) emit("\x18");  // a screen may have stopped inside a sequence
  set_colour(14, 0);
  if (!c.cursor_known || c.col > 1 || c.wrap_pending) new_line();
  print(text);
  flush_output();
}

ScreenStart screen_start() {
  const Console& c = console();
  return {c.colours_known ? colour_sgr_parameters() : std::string(), c.cursor_known ? c.row : 1};
}

void set_modem_speed(int bits_per_second) { set_pace(bits_per_second); }

void set_idle_limit(std::chrono::seconds limit) {
  console().idle_limit = limit;
  set_stall_limit(limit);
}

void start_screen() { start_paced_screen(); }

void flush_output() {
  Console& c = console();
  write_utf8_piece();
  if (c.buffer.empty()) return;
  send_to_caller(c.buffer);
  c.buffer.clear();  // the capacity stays for what comes next
}

void discard_output() {
  console().buffer.clear();
  console().utf8_held = 0;
}

void attach_console(const CallerLine& line) {
  set_pending_output(flush_output, discard_output);
  Console& c = console();
  c.before_clear.clear();
  c.at_end.clear();
  c.out = line.out;
  c.plain = !line.ansi;
  c.farewell_set = false;
  c.utf8 = line.charset == Charset::utf8;
  c.utf8_held = 0;
  c.decoder = KeyDecoder(c.utf8);
  c.typed.clear();
  c.buffer.clear();
  c.fg = 7;
  c.bg = 0;
  c.row = c.col = 1;
  c.wrap_pending = false;
  c.cursor_known = true;
  c.colours_known = true;
}

}  // namespace lumen
