#include "checker/art.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>


namespace lumen::check {
namespace {

constexpr char kEndOfFile = 0x1a;
constexpr std::size_t kChunk = 1 << 16;

// Keeps from libvterm (0.1.4, as Debian ships it) the escape sequences it
// mishandles, passing everything else unchanged:
//   - a CSI sequence of more than 16 parameters overruns its array of them:
//     separators past the 15th are dropped with their digits, as later
//     libvterm releases drop excess parameters;
//   - a parameter of more than 9 digits overflows: the digits past the 9th
//     are dropped (it still means "as far as the screen goes");
//   - strings (OSC, DCS, SOS, PM, APC, up to BEL or ST) draw nothing on a
//     caller's terminal and are dropped whole;
//   - DECALN (ESC # 8), a test pattern filling the screen, would call back
//     once for every cell of the tall, wide terminals drawn on: dropped;
//   - after intermediates (ESC ( [), libvterm takes '[' and the like as the
//     start of a sequence, where a terminal designates a character set:
//     dropped.
// The filter follows libvterm's parser where it matters: ESC cancels a
// sequence and starts another, C0 controls act within one and CAN cancels
// it. It reads CP437 bytes, before their translation to UTF-8.
//
// It also marks the final bytes of the sequences that move lines within the
// screen without moving the cursor (delete or insert lines, scroll up or
// down: CSI M, L, S, T): libvterm tells of their moves as it tells of a
// scroll, and a line deleted at the top row would look like rows scrolled
// off the screen.
class EscapeGuard {
 public:
  // Appends to `out` what libvterm is to be given of `in`, and to `quiet`
  // the offsets in `out` of the final bytes of those line moves.
  void pass(std::string_view in, std::string& out, std::vector<std::size_t>& quiet) {
    quiet_ = &quiet;
    for (const char ch : in) {
      const auto b = static_cast<unsigned char>(ch);
      switch (state_) {
        case State::text:
          if (b == kEsc) {
            state_ = State::escape;
          } else {
            out += ch;
          }
          break;
        case State::escape:
          escape(b, out);
          break;
        case State::csi_params:
          csi_param(b, out);
          break;
        case State::csi_intermediates:
          csi_intermediate(b, out);
          break;
        case State::string:
          if (b == kBel || b == kCan) {
            state_ = State::text;
          } else if (b == kEsc) {
            state_ = State::string_escape;
          }
          break;
        case State::string_escape:
          if (b == '\\') {
            state_ = State::text;
          } else {
            state_ = State::escape;  // another sequence begins
            escape(b, out);
          }
          break;
      }
    }
  }

 private:
  enum class State { text, escape, csi_params, csi_intermediates, string, string_escape };
  static constexpr unsigned char kEsc = 0x1b, kBel = 0x07, kCan = 0x18;
  static constexpr int kMostSeparators = 15;
  static constexpr int kMostDigits = 9;

  // The bytes after an ESC, which is held back, with any intermediates,
  // until the sequence is known whole: libvterm only ever sees complete
  // escape sequences, so between them it is in its ground state, as this
  // filter is. libvterm ignores NUL and DEL everywhere, and carries out C0
  // controls within a sequence.
  void escape(unsigned char b, std::string& out) {
    if (b == 0 || b == 0x7f) return;
    if (b == kEsc) {
      held_.clear();  // the first ESC is cancelled by the second
      return;
    }
    if (b < 0x20) {
      if (b == kCan) {
        held_.clear();
        state_ = State::text;
      } else {
        out += static_cast<char>(b);
      }
      return;
    }
    if (b <= 0x2f) {
      if (held_.size() < 2) held_ += static_cast<char>(b);  // an intermediate
      return;
    }
    state_ = State::text;
    const bool introducer = b == '[' || b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';
    if (b >= 0x7f) {
      out += static_cast<char>(b);  // no sequence: the byte is text again
    } else if (held_.empty() && b == '[') {
      out += "\x1b[";
      state_ = State::csi_params;
      separators_ = digits_ = 0;
      leading_ = true;
      leader_ = false;
      dropping_ = false;
    } else if (held_.empty() && introducer) {
      state_ = State::string;
    } else if ((held_ == "#" && b == '8') || introducer) {
      // DECALN; or, after intermediates, a byte that libvterm would take
      // as the start of a sequence (a terminal designates a character set).
    } else {
      out += static_cast<char>(kEsc);
      out += held_;
      out += static_cast<char>(b);
    }
    held_.clear();
  }

  // Common to both parts of a CSI sequence: true when `b` was dealt with.
  bool csi_common(unsigned char b, std::string& out) {
    if (b == kEsc) {
      // ESC cancels the sequence; as it is held back, libvterm is told
      // with CAN, which cancels a sequence on any terminal.
      out += static_cast<char>(kCan);
      state_ = State::escape;
    } else if (b == kCan) {
      out += static_cast<char>(b);
      state_ = State::text;
    } else if (b < 0x20) {
      out += static_cast<char>(b);
    } else if (b >= 0x7f) {
      // Never part of a sequence: left out, so that libvterm and this
      // filter stay in the same state.
    } else {
      return false;
    }
    return true;
  }

  void csi_param(unsigned char b, std::string& out) {
    if (csi_common(b, out)) return;
    if (b >= 0x3c && b <= 0x3f && leading_) {
      out += static_cast<char>(b);  // a leader: '<', '=', '>' or '?'
      leader_ = true;
      return;
    }
    leading_ = false;
    if (b >= '0' && b <= '9') {
      if (!dropping_ && ++digits_ <= kMostDigits) out += static_cast<char>(b);
    } else if (b == ';' || b == ':') {
      digits_ = 0;
      dropping_ = ++separators_ > kMostSeparators;
      if (!dropping_) out += static_cast<char>(b);
    } else if (b >= 0x20 && b <= 0x2f) {
      out += static_cast<char>(b);
      state_ = State::csi_intermediates;
    } else {
      if (!leader_ && (b == 'M' || b == 'L' || b == 'S' || b == 'T')) quiet_->push_back(out.size());
      out += static_cast<char>(b);  // the final byte, or one that ends the sequence
      state_ = State::text;
    }
  }

  void csi_intermediate(unsigned char b, std::string& out) {
    if (csi_common(b, out)) return;
    out += static_cast<char>(b);
    if (b < 0x20 || b > 0x2f) state_ = State::text;
  }

  State state_ = State::text;
  std::string held_;  // the intermediates of an escape sequence
  int separators_ = 0;
  int digits_ = 0;
  bool leading_ = true;
  bool leader_ = false;
  bool dropping_ = false;
  std::vector<std::size_t>* quiet_ = nullptr;
};

// The caller's terminal, 80x25: libvterm's state layer alone (no cell store
// is needed), recording where characters land. The caller's terminal
// receives CP437, or its UTF-8 form, one character to a cell; only where the
// characters land matters here, so the drawing is given an ASCII stand-in
// for each CP437 character above 0x7F (every one of them takes one cell),
// which spares libvterm the decoding and its Unicode width tables.
//
// One drawing gives the rows and the columns. Where a run of characters
// reaches the last column and goes on, libvterm wraps it onto the next row,
// as the caller's terminal does; the drawing follows the run on as if the
// terminal had no edge, so it knows the column the run would reach on a
// terminal wide enough to hold it, and the row it would stand on there.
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
      // run: what follows is no wrap.
      only_glyphs.movecursor = &Drawing::on_move;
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
  // The last column a run of characters reaches, its wraps undone (at most
  // kMostColumnsDrawn), and the first row (from 1) whose run goes past
  // column 80, or 0.
  int width() const { return std::min(rightmost_ + 1, kMostColumnsDrawn); }
  int first_row_past_80() const { return past_80_row_ + 1; }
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
    // Text leaves the cursor after its last character, or on it at the last
    // column, where the next character wraps.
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
    // A wrap: the run stood at the last column and this character, with no
    // cursor move between, begins the next row. Else the run goes on only
    // from where the last character ended.
    const bool wrapped = !self->moved_ && self->last_col_ == kScreenColumns - 1 && pos.col == 0 &&
                         row == self->last_row_ + 1;
    const bool runs_on = wrapped || (row == self->last_row_ && pos.col == self->last_col_ + 1);
    if (!runs_on) {
      self->run_row_ = row;
      self->run_end_ = pos.col - 1;
    }
    self->run_end_ = std::min(self->run_end_ + width, kMostColumnsDrawn);
    self->last_row_ = row;
    self->last_col_ = pos.col + width - 1;
    self->moved_ = false;
    self->rightmost_ = std::max(self->rightmost_, self->run_end_);
    if (self->run_end_ >= kScreenColumns && self->past_80_row_ < 0) self->past_80_row_ = self->run_row_;
    if (!self->blink_) {
      VTermValue value{};
      vterm_state_get_penattr(self->state_, VTERM_ATTR_BLINK, &value);
      self->blink_ = value.boolean != 0;
    }
    return 1;
  }

  VTerm* vt_;
  VTermState* state_ = nullptr;
  int lowest_ = -1;
  int scrolled_ = 0;  // rows scrolled off the top
  bool quiet_ = false;
  int rightmost_ = -1;
  int last_row_ = -1, last_col_ = -1;  // where the last character ended (rows counting those scrolled off)
  bool moved_ = false;  // the cursor moved since, by more than the characters
  int run_row_ = -1;    // the row the run of characters began on
  int run_end_ = -1;    // the column its last character reaches, its wraps undone
  int past_80_row_ = -1;
  bool blink_ = false;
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

}  // namespace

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
  std::string chunk(kChunk, '\0');
  std::string guarded, stand_in;
  std::vector<std::size_t> quiet;
  const auto draw = [&](std::string_view piece, bool quietly) {
    stand_in.assign(piece);
    for (char& c : stand_in) {
      if (static_cast<unsigned char>(c) >= 0x80) c = 'X';
    }
    if (quietly) {
      screen.draw_quietly(stand_in);
    } else {
      screen.draw(stand_in);
    }
  };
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
        guarded.clear();
        quiet.clear();
        guard.pass(bytes.substr(0, art), guarded, quiet);
        std::size_t from = 0;
        for (const std::size_t at : quiet) {
          draw(std::string_view(guarded).substr(from, at - from), false);
          draw(std::string_view(guarded).substr(at, 1), true);
          from = at + 1;
        }
        draw(std::string_view(guarded).substr(from), false);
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
  facts.record_shown = facts.sauce && (!facts.end_mark || *facts.end_mark >= record_start);
  facts.rows = screen.rows_used();
  facts.drawn_rows = screen.drawn_rows();
  facts.width = screen.width();
  facts.first_wide_row = screen.first_row_past_80();
  facts.blink = screen.blink();
  return facts;
}

}  // namespace lumen::check
