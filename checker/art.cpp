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
#include "common/cp437.h"
#include "common/utf8_art.h"

namespace lumen::check {
namespace {

constexpr char kEndOfFile = 0x1a;
constexpr std::size_t kChunk = 1 << 16;

// One terminal: libvterm's state layer alone (no cell store is needed),
// recording where characters land. The caller's terminal receives CP437,
// or its UTF-8 form; the drawing takes the UTF-8 form, which libvterm
// reads one character to a cell.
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
      return only_glyphs;
    }();
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
  }
  ~Drawing() { vterm_free(vt_); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  void draw(std::string_view utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }
  // Draws what moves lines without moving the cursor: none of it is counted
  // as scrolled off the screen.
  void draw_quietly(std::string_view utf8) {
    quiet_ = true;
    draw(utf8);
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

  static int on_glyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<Drawing*>(user);
    const int last = pos.col + std::max(info->width, 1) - 1;
    self->lowest_ = std::max(self->lowest_, pos.row + self->scrolled_);
    // Past column 80 only counts when the characters run there from inside
    // the 80 columns, as a caller's terminal wraps them; a cursor sent past
    // the edge stops at it on the caller's terminal and wraps nothing.
    const bool runs_on = pos.row == self->last_row_ && pos.col == self->last_col_ + 1;
    if (!runs_on) {
      self->end_run();
      self->from_inside_ = pos.col < kScreenColumns;
      self->run_start_ = pos.col;
    }
    self->last_row_ = pos.row;
    self->last_col_ = last;
    if (!self->blink_) {
      VTermValue value{};
      vterm_state_get_penattr(self->state_, VTERM_ATTR_BLINK, &value);
      self->blink_ = value.boolean != 0;
    }
    return 1;
  }

  // A run of characters begun inside the 80 columns ends. One that begins
  // at the left edge and fills whole rows of 80 (its length a multiple of
  // 80, or at least two rows and a part) is rows of 80 columns written
  // without line ends, meant for the terminal to wrap; any other run past
  // column 80 is a row too wide.
  void end_run() {
    if (!from_inside_ || last_row_ < 0) return;
    const int length = last_col_ + 1 - run_start_;
    const int end = last_col_ + 1;
    if (end <= kScreenColumns) {
      widest_ = std::max(widest_, end);
    } else if (run_start_ == 0 && (length % kScreenColumns == 0 || length >= 2 * kScreenColumns)) {
      widest_ = std::max(widest_, kScreenColumns);
      if (wrapped_row_ < 0) wrapped_row_ = last_row_;
    } else {
      widest_ = std::max(widest_, end);
      rightmost_ = std::max(rightmost_, last_col_);
      if (past_80_row_ < 0) past_80_row_ = last_row_;
    }
    from_inside_ = false;
  }

  VTerm* vt_;
  VTermState* state_ = nullptr;
  int lowest_ = -1;
  int scrolled_ = 0;  // rows scrolled off the top
  bool quiet_ = false;
  int rightmost_ = -1;
  int last_row_ = -1, last_col_ = -1;  // where the last character ended
  bool from_inside_ = false;  // the run of characters it ended began inside 80 columns
  int run_start_ = 0;  // the column the run of characters began at
  int past_80_row_ = -1;
  int wrapped_row_ = -1;
  int widest_ = 0;  // the widest row, rows of 80 written without line ends counted as 80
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

  // The rows: drawn as the caller's 80x25 terminal draws them, what
  // scrolls off its top counted. The width: drawn on a terminal wide
  // enough that a long row shows how long it runs. A file can hold at most
  // one row for each byte, so that one never scrolls.
  const int rows = static_cast<int>(std::min<std::uint64_t>(kMostRowsDrawn, kScreenRows + 1 + facts.size));
  Drawing narrow(kScreenRows, kScreenColumns);
  Drawing wide(rows, kMostColumnsDrawn);
  EscapeGuard guard;
  std::string chunk(kChunk, '\0');
  std::string guarded, utf8;
  std::vector<std::size_t> quiet;
  const auto draw = [&](std::string_view piece, bool quietly) {
    utf8.clear();
    append_cp437_as_utf8(utf8, piece);
    for (Drawing* drawing : {&narrow, &wide}) {
      if (quietly) {
        drawing->draw_quietly(utf8);
      } else {
        drawing->draw(utf8);
      }
    }
  };
  const auto draw_art = [&](std::string_view cp437) {
    guarded.clear();
    quiet.clear();
    guard.pass(cp437, guarded, quiet);
    std::size_t from = 0;
    for (const std::size_t at : quiet) {
      draw(std::string_view(guarded).substr(from, at - from), false);
      draw(std::string_view(guarded).substr(at, 1), true);
      from = at + 1;
    }
    draw(std::string_view(guarded).substr(from), false);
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
    const std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
    detector.feed(piece);
    for (std::size_t i = at == 0 && piece.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
         facts.utf8_sample.empty() && i < piece.size(); ++i) {
      const std::size_t length = utf8_sequence_length(piece.substr(i));
      if (length >= 3) facts.utf8_sample = std::string(piece.substr(i, length));
    }
    at += static_cast<std::uint64_t>(n);
  }
  facts.utf8 = detector.utf8();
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
  facts.rows = narrow.rows_used();
  facts.drawn_rows = narrow.drawn_rows();
  wide.finish();
  facts.width = wide.width();
  facts.first_wide_row = wide.first_row_past_80();
  facts.first_wrapped_row = wide.first_wrapped_row();
  facts.widest = wide.widest_row();
  facts.blink = narrow.blink();
  facts.extended_colour_at = guard.extended_colour_at;
  facts.private_mode_at = guard.private_mode_at;
  facts.private_mode = guard.private_mode;
  return facts;
}

}  // namespace lumen::check
