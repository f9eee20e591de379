// What a screen file looks like to a caller: drawn by a terminal emulator
// (libvterm) from the bytes TYPE sends, and what lies after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/sauce.h"

namespace lumen::check {

// The width and height a caller's screen has: the widest the art may be,
// and the most rows a host of either usual height shows without scrolling.
constexpr int kScreenColumns = 80;
constexpr int kShortScreenRows = 24;
constexpr int kScreenRows = 25;
// The farthest a row is followed past its wraps: art reaching it is far past
// any caller's screen, and takes at least that much.
constexpr int kMostColumnsDrawn = 4096;

struct ArtFacts {
  std::uint64_t size = 0;
  std::optional<Sauce> sauce;
  // Where TYPE stops: the offset of the first 0x1A byte, if any.
  std::optional<std::uint64_t> end_mark;
  // Bytes after that 0x1A that are neither the SAUCE record (with its
  // comment block) nor further 0x1A bytes: hidden from callers.
  std::uint64_t stray = 0;
  // A SAUCE record with no 0x1A before it, so TYPE shows its bytes. The
  // rows and columns below are the art's alone: the record is not drawn.
  bool record_shown = false;
  // Drawn on an 80x25 terminal, the rows scrolled off its top counted: the
  // rows the screen takes, wrapped rows and a last line end included (the
  // row the cursor is left on counts, since reaching it scrolls a full
  // screen).
  int rows = 0;
  int drawn_rows = 0;  // the same without the cursor: down to the lowest character
  // Of a screen taller than 80x25: LUMEN-3 --page stops it after a
  // terminal-full (it only scrolls, drawing no picture above).
  bool pages = false;
  // Each run of characters followed past the wraps of the 80 columns, as a
  // terminal wide enough would draw it: the last column a run reaches, and
  // the first row (from 1, rows as the 80-column terminal shows them) whose
  // run goes past column 80.
  int width = 0;
  int first_wide_row = 0;
  // The first row (from 1) of rows that fill all 80 columns and run on
  // without a line end, for the terminal's wrap at column 80 to break them;
  // such rows count as 80 columns wide, not as rows past column 80.
  int first_wrapped_row = 0;
  // The widest row, in columns, rows written for the wrap counted as 80.
  int widest = 0;
  // The screen is saved as UTF-8 (as art/utf8_art tells it): drawn as
  // its characters mapped to CP437; `utf8_sample` holds the bytes of its
  // first character of three or four bytes, if it has one.
  bool utf8 = false;
  std::string utf8_sample;
  // Some character is drawn with the blink attribute.
  bool blink = false;
  // The offset of the first sequence selecting a colour of the 256-colour
  // or 24-bit set, and of the first private mode (CSI ? ... h or l), which
  // is kept as "ESC[?7h".
  std::optional<std::uint64_t> extended_colour_at;
  std::optional<std::uint64_t> private_mode_at;
  std::string private_mode;
};

// The cursor saved and restored as ANSI.SYS does it, CSI s and CSI u (any
// parameters), which BBS art uses often, rewritten as ESC 7 and ESC 8 for
// libvterm: libvterm 0.1.4 takes CSI s for its left and right margins (and
// homes the cursor), and ignores CSI u. The door's fitter reads them as a
// save and a restore too. It reads what the escape guard passes, whose
// sequences may be split across its pieces; `quiet` gives the offsets in
// `in` of the final bytes the guard marked, and their offsets in `out` are
// appended to `quiet_out`.
class CursorSaves {
 public:
  void pass(std::string_view in, const std::vector<std::size_t>& quiet, std::string& out,
            std::vector<std::size_t>& quiet_out);

 private:
  enum class State { text, escape, parameters, other_sequence };
  State state_ = State::text;
  std::string held_;  // a sequence begun in an earlier piece, so far
};

// Reads the file open on `fd` from its start to its end (the descriptor is
// left open) and draws the part TYPE shows, up to a SAUCE record.
ArtFacts examine_art(int fd);

}  // namespace lumen::check
