#include "checker/art.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/escape_guard.h"
#include "checker/utf8_text.h"
#include "art/page_breaks.h"
#include "art/utf8_art.h"

namespace lumen::check {
namespace {

constexpr char kEndOfFile = 0x1a;
constexpr std::size_t kChunk = 1 << 16;

// The caller's terminal, 80x25: libvterm's state layer alone (no cell store
// is needed), recording where characters land. The caller's terminal
// receives CP437, or its UTF-8 form, one character to a cell; only where the
// characters land matters here, so the drawing is given an ASCII stand-in
// for each CP437 character above 0x7F (every one of them takes one cell),
// which spares libvterm the decoding and its Unicode width tables.
//
// One drawing gives the rows and the columns. Where a run of characters
// reaches the last column and goes on, libvterm wraps it onto the next row,
// as the caller's terminal does; the drawing follows the run on past its
// wraps, so it knows how long the run is and the column it would reach on a
// terminal wide enough to hold it.
class Drawing {
 public:
  Drawing(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    state_ = vterm_obtain_state(vt_);
    // libvterm 0.1.4 loops for ever on REP (CSI b, repeat the last
    // character) before any character was drawn. A blank drawn before the
    // callbacks are set, its place forgotten by the reset below, gives REP
    // a character to repeat; no reset (nor ESC c in the art) clears that.
    vterm_state_reset(state_, 1);
    draw(" ");
    static const VTermStateCallbacks callbacks = [] {
      VTermStateCallbacks only_glyphs{};
      only_glyphs.putglyph = &Drawing::on_glyph;
      // Scrolling (deleting characters or lines, scroll regions) moves no
      // cells here. Without this the state layer calls its cell-moving
      // callbacks, which must then exist. A scroll of the whole screen
      // upwards (a line end or a wrap on the last row) is counted: those
      // rows leave the caller's screen.
      only_glyphs.scrollrect = &Drawing::on_scroll;
      // A cursor moved by anything but the characters themselves ends a
      // run: what follows it is no wrap.
      only_glyphs.movecursor = &Drawing::on_move;
      // Whether the pen blinks, followed as it changes rather than asked
      // at every character.
      only_glyphs.setpenattr = &Drawing::on_pen;
      return only_glyphs;
    }();
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
  }
  ~Drawing() { vterm_free(vt_); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  void draw(std::string_view text) { vterm_input_write(vt_, text.data(), text.size()); }
  // Draws what moves lines without moving the cursor: none of it is counted
  // as scrolled off the screen.
  void draw_quietly(std::string_view text) {
    quiet_ = true;
    draw(text);
    quiet_ = false;
  }

  // Rows from the top to the lowest character or the cursor, whichever is
  // lower, counting the rows scrolled off the top: on a terminal of the
  // caller's height a cursor sent below the last row stops there, as the
  // caller's does, and only what scrolls is more than fits.
  int rows_used() const {
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    return std::max(lowest_, cursor.row + scrolled_) + 1;
  }
  int drawn_rows() const { return lowest_ + 1; }
  // Ends the last run of characters: call before the figures below.
  void finish() { end_run(); }
  int width() const { return rightmost_ + 1; }
  int first_row_past_80() const { return past_80_row_ + 1; }
  int first_wrapped_row() const { return wrapped_row_ + 1; }
  int widest_row() const { return widest_; }
  bool blink() const { return blink_; }

 private:
  static int on_scroll(VTermRect rect, int downward, int rightward, void* user) {
    auto* self = static_cast<Drawing*>(user);
    if (self->quiet_) return 1;
    int rows = 0, cols = 0;
    vterm_get_size(self->vt_, &rows, &cols);
    if (downward > 0 && rightward == 0 && rect.start_row == 0 && rect.end_row == rows && rect.start_col == 0 &&
        rect.end_col == cols) {
      self->scrolled_ += downward;
    }
    return 1;
  }

  static int on_move(VTermPos pos, VTermPos, int, void* user) {
    auto* self = static_cast<Drawing*>(user);
    // Characters leave the cursor after the last of them, or on it at the
    // last column, where the next one wraps.
    if (pos.row + self->scrolled_ != self->last_row_ ||
        (pos.col != self->last_col_ + 1 && pos.col != self->last_col_)) {
      self->moved_ = true;
    }
    return 1;
  }

  static int on_glyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<Drawing*>(user);
    const int width = std::max(info->width, 1);
    const int row = pos.row + self->scrolled_;
    self->lowest_ = std::max(self->lowest_, row);
    // The run goes on where the last character ended, or in a wrap: that
    // character stood at the last column, and this one, with no cursor
    // move between, begins the next row. A cursor sent past the last column
    // stops at it, so a run always begins inside the 80 columns.
    const bool wrapped = !self->moved_ && self->last_col_ == kScreenColumns - 1 && pos.col == 0 &&
                         row == self->last_row_ + 1;
    const bool runs_on = wrapped || (row == self->last_row_ && pos.col == self->last_col_ + 1);
    if (!runs_on) {
      self->end_run();
      self->run_row_ = row;
      self->run_start_ = pos.col;
      self->run_length_ = 0;
    }
    self->run_length_ = std::min(self->run_length_ + width, kMostColumnsDrawn);
    self->last_row_ = row;
    self->last_col_ = pos.col + width - 1;
    self->moved_ = false;
    self->blink_ = self->blink_ || self->pen_blinks_;
    return 1;
  }

  static int on_pen(VTermAttr attr, VTermValue* value, void* user) {
    if (attr == VTERM_ATTR_BLINK) static_cast<Drawing*>(user)->pen_blinks_ = value->boolean != 0;
    return 1;
  }

  // A run of characters ends. One that begins at the left edge and fills
  // whole rows of 80 (its length a multiple of 80, or at least two rows and
  // a part) is rows of 80 columns written without line ends, meant for the
  // terminal to wrap; any other run past column 80 is a row too wide.
  void end_run() {
    if (run_row_ < 0) return;
    const int end = std::min(run_start_ + run_length_, kMostColumnsDrawn);
    if (end <= kScreenColumns) {
      widest_ = std::max(widest_, end);
    } else if (run_start_ == 0 && (run_length_ % kScreenColumns == 0 || run_length_ >= 2 * kScreenColumns)) {
      widest_ = std::max(widest_, kScreenColumns);
      if (wrapped_row_ < 0) wrapped_row_ = run_row_;
    } else {
      widest_ = std::max(widest_, end);
      rightmost_ = std::max(rightmost_, end - 1);
      if (past_80_row_ < 0) past_80_row_ = run_row_;
    }
    run_row_ = -1;
  }

  VTerm* vt_;
  VTermState* state_ = nullptr;
  int lowest_ = -1;
  int scrolled_ = 0;  // rows scrolled off the top
  bool quiet_ = false;
  int rightmost_ = -1;
  // Where the last character ended (rows counting those scrolled off), and
  // whether the cursor moved since by more than the characters.
  int last_row_ = -1, last_col_ = -1;
  bool moved_ = false;
  int run_row_ = -1;     // the row the run of characters began on, or -1 for none
  int run_start_ = 0;    // the column it began at
  int run_length_ = 0;   // its columns, past its wraps (at most kMostColumnsDrawn)
  int past_80_row_ = -1;
  int wrapped_row_ = -1;
  int widest_ = 0;  // the widest row, rows of 80 written without line ends counted as 80
  bool blink_ = false;
  bool pen_blinks_ = false;
};

bool read_exactly(int fd, char* into, std::size_t length, off_t at) {
  while (length > 0) {
    const ssize_t n = ::pread(fd, into, length, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    length -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

// Whether LUMEN-3 --page, on an 80x25 terminal, stops the first `length`
// bytes of the screen open on `fd` after a terminal-full.
bool pages(int fd, std::uint64_t length, bool utf8) {
  PageBreaks breaks(TerminalSize{kScreenColumns, kScreenRows}, utf8 ? Charset::utf8 : Charset::cp437);
  std::string chunk(kChunk, '\0'), out;
  for (std::uint64_t at = 0; at < length;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - at));
    const ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.clear();
    breaks.take(std::string_view(chunk.data(), static_cast<std::size_t>(n)), out);
    if (breaks.page_ended()) return true;
    at += static_cast<std::uint64_t>(n);
  }
  return false;
}

}  // namespace

void CursorSaves::pass(std::string_view in, const std::vector<std::size_t>& quiet, std::string& out,
                       std::vector<std::size_t>& quiet_out) {
  constexpr char kEsc = 0x1b, kCan = 0x18;
  auto marked = quiet.begin();
  // Copies in[from, to) as it is, with the marks in it.
  const auto copy = [&](std::size_t from, std::size_t to) {
    const std::size_t base = out.size() - from;
    out.append(in, from, to - from);
    for (; marked != quiet.end() && *marked < to; ++marked) quiet_out.push_back(base + *marked);
  };
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t start = i;  // the sequence's bytes in this piece begin here (the rest are held)
    if (state_ == State::text) {
      // Text up to the next sequence goes as it is.
      const std::size_t escape = in.find(kEsc, i);
      if (escape == std::string_view::npos) {
        copy(i, in.size());
        return;
      }
      copy(i, escape);
      start = escape;
      i = escape + 1;
      state_ = State::escape;
    }
    // The guard passes an ESC only with the rest of its sequence after it:
    // '[' and the parameters, or the bytes of an escape sequence.
    bool whole = false, rewritten = false;
    while (i < in.size() && !whole) {
      const char c = in[i];
      const auto b = static_cast<unsigned char>(c);
      switch (state_) {
        case State::escape:
          state_ = c == '[' ? State::parameters : b <= 0x2f ? State::other_sequence : State::text;
          whole = state_ == State::text;
          break;
        case State::parameters:
          if ((c >= '0' && c <= '9') || c == ';' || c == ':' || (b < 0x20 && c != kCan)) break;
          if (c == 's' || c == 'u') {
            // The controls within it act where they stand; then the save
            // or the restore.
            for (std::size_t k = 0; k < held_.size(); ++k) {
              if (static_cast<unsigned char>(held_[k]) < 0x20 && held_[k] != kEsc) out += held_[k];
            }
            for (std::size_t k = start; k < i; ++k) {
              if (static_cast<unsigned char>(in[k]) < 0x20 && in[k] != kEsc) out += in[k];
            }
            out += kEsc;
            out += c == 's' ? '7' : '8';
            rewritten = whole = true;
            break;
          }
          whole = b >= 0x40 || c == kCan;
          if (!whole) state_ = State::other_sequence;
          break;
        case State::other_sequence:
          whole = b >= 0x40 || c == kCan || b > 0x7e;
          break;
        case State::text:
          break;
      }
      ++i;
    }
    if (!whole) {
      // The piece ends within the sequence: held until the rest comes.
      held_.append(in, start, i - start);
      return;
    }
    state_ = State::text;
    if (rewritten) {
      for (; marked != quiet.end() && *marked < i; ++marked) {
      }
    } else {
      out += held_;
      copy(start, i);
    }
    held_.clear();
  }
}

ArtFacts examine_art(int fd) {
  ArtFacts facts;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) facts.size = static_cast<std::uint64_t>(st.st_size);

  const std::size_t tail_length = static_cast<std::size_t>(std::min<std::uint64_t>(facts.size, kSauceTailMax));
  std::string tail(tail_length, '\0');
  if (read_exactly(fd, tail.data(), tail_length, static_cast<off_t>(facts.size - tail_length))) {
    facts.sauce = parse_sauce(tail);
  }
  const std::uint64_t record_start = facts.sauce ? facts.size - facts.sauce->size : facts.size;

  // Drawn as the caller's 80x25 terminal draws it, what scrolls off its top
  // counted, and each row's run followed past its wraps.
  Drawing screen(kScreenRows, kScreenColumns);
  EscapeGuard guard;
  CursorSaves saves;
  std::string chunk(kChunk, '\0');
  std::string guarded, saved;
  std::vector<std::size_t> quiet, quiet_saved;
  const auto draw = [&](std::string_view piece, bool quietly) {
    if (quietly) {
      screen.draw_quietly(piece);
    } else {
      screen.draw(piece);
    }
  };
  const auto draw_art = [&](std::string_view cp437) {
    guarded.clear();
    quiet.clear();
    guard.pass(cp437, guarded, quiet);
    saved.clear();
    quiet_saved.clear();
    saves.pass(guarded, quiet, saved, quiet_saved);
    // The guard passes bytes above 0x7F only as text, outside sequences.
    for (char& c : saved) c = (c & 0x80) != 0 ? 'X' : c;
    std::size_t from = 0;
    for (const std::size_t at : quiet_saved) {
      draw(std::string_view(saved).substr(from, at - from), false);
      draw(std::string_view(saved).substr(at, 1), true);
      from = at + 1;
    }
    draw(std::string_view(saved).substr(from), false);
  };

  // A screen saved as UTF-8 is drawn as its characters show, mapped to
  // CP437: its rows and columns are the art's, not those of its bytes read
  // as CP437. The detector is fed until it knows.
  Utf8Detector detector;
  for (std::uint64_t at = 0; !detector.decided() && at < record_start;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, record_start - at));
    const ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    detector.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    at += static_cast<std::uint64_t>(n);
  }
  facts.utf8 = detector.utf8();
  // The first character of three or four bytes, to quote.
  for (std::uint64_t at = 0; facts.utf8 && facts.utf8_sample.empty() && at < record_start;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, record_start - at));
    const ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
    for (std::size_t i = at == 0 && piece.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
         facts.utf8_sample.empty() && i < piece.size(); ++i) {
      const std::size_t length = utf8_sequence_length(piece.substr(i));
      if (length >= 3) facts.utf8_sample = std::string(piece.substr(i, length));
    }
    at += static_cast<std::uint64_t>(n);
  }
  Utf8ToCp437 to_cp437;
  std::string mapped;

  std::uint64_t offset = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
    if (!facts.end_mark) {
      const auto stop = bytes.find(kEndOfFile);
      // A SAUCE record that TYPE shows, having no 0x1A before it, is no
      // part of the art: its rows and columns are left out.
      if (offset < record_start) {
        const auto art = static_cast<std::size_t>(std::min<std::uint64_t>(record_start - offset, stop));
        if (facts.utf8) {
          mapped.clear();
          to_cp437.convert(bytes.substr(0, art), mapped);
          draw_art(mapped);
        } else {
          draw_art(bytes.substr(0, art));
        }
      }
      if (stop != std::string_view::npos) facts.end_mark = offset + stop;
    }
    if (facts.end_mark) {
      // Hidden bytes: from after the mark up to the record.
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t at = offset + i;
        if (at > *facts.end_mark && at < record_start && bytes[i] != kEndOfFile) ++facts.stray;
      }
    }
    offset += static_cast<std::uint64_t>(n);
  }
  if (facts.utf8) {
    mapped.clear();
    to_cp437.finish(mapped);
    draw_art(mapped);
  }
  facts.record_shown = facts.sauce && (!facts.end_mark || *facts.end_mark >= record_start);
  screen.finish();
  facts.rows = screen.rows_used();
  if (facts.rows > kScreenRows) facts.pages = pages(fd, std::min(record_start, facts.end_mark.value_or(record_start)), facts.utf8);
  facts.drawn_rows = screen.drawn_rows();
  facts.width = screen.width();
  facts.first_wide_row = screen.first_row_past_80();
  facts.first_wrapped_row = screen.first_wrapped_row();
  facts.widest = screen.widest_row();
  facts.blink = screen.blink();
  facts.extended_colour_at = guard.extended_colour_at;
  facts.private_mode_at = guard.private_mode_at;
  facts.private_mode = guard.private_mode;
  return facts;
}

}  // namespace lumen::check
