// Draws ANSI art made for an 80-column terminal (or the width its SAUCE
// record gives) on a wider one as it shows on its own width. A streaming
// model of the art's cursor column, a consumer of the ANSI tokenizer: every
// byte goes on unchanged, and
//   - where the art's terminal would wrap (a character printed while the
//     cursor stands at the last column with the wrap pending) a CR LF goes
//     before the character;
//   - a horizontal move that would take the cursor past the art's last
//     column (CUF "CSI n C", HPR "CSI n a", CHA "CSI n G", HPA "CSI n `",
//     the column of CUP/HVP "CSI r;c H/f", a TAB) is rewritten to stop
//     there, as the art's terminal stops it;
//   - while the wrap is pending the wider terminal's cursor stands one
//     column further right than the art's; before anything that moves the
//     cursor from there or works at it (BS, LF, a cursor move, an erase, a
//     save) a BS brings it back onto the art's last column;
//   - CSI 2J homes the cursor, as it does on ANSI.SYS and CTerm, for which
//     the art was drawn; a CSI H after it homes a terminal that does not.
// The model: a byte of text takes a column (CP437: every one; UTF-8: every
// one that begins a character); CR, LF, VT, FF, BS, TAB with stops every 8
// columns; CSI A B C D E F G H f d ` a e with their defaults and clamping;
// save and restore (ESC 7 / ESC 8, CSI s / CSI u; the restored cursor has no
// wrap pending); ESC c, ESC E, ESC D, ESC M; erases (J, K) and other
// sequences do not move it. A sequence with a private marker, an
// intermediate byte or a sub-parameter (CSI ? 7 h, the font selection
// CSI 0 ; 1 SP D) never moves it, nor does a sequence cut short or too long
// to hold (it goes on as it came), nor a string. A control inside a
// sequence moves the cursor as anywhere; when it must be rewritten, it goes
// out before the sequence, which follows without it (a TAB inside a sequence
// too long to hold is not clamped).
//
// Colours (SGR sequences), most of any art, are taken inside the tokenizer's
// runs of text.
//
// Pieces may split the art anywhere: fed in any pieces, the output is the
// same as fed at once. No I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "art/ansi_tokenizer.h"
#include "platform/terminal_types.h"

namespace lumen {

inline constexpr int kArtColumns = 80;

// The width to fit a screen to on a terminal of `terminal_columns`, or
// nullopt when it needs no fitting (a terminal no wider than the art, or of
// a width nobody knows: 0). The art's width is 80, or the SAUCE width when
// that is wider and the terminal has room for it.
std::optional<int> fitting_width(unsigned sauce_width, int terminal_columns);

class ArtFitter {
 public:
  static constexpr std::size_t kMaxHeldSequence = AnsiTokenizer::kMaxHeld;

  explicit ArtFitter(int width = kArtColumns, Charset charset = Charset::cp437);

  // Appends to `out` what `piece` becomes.
  void fit(std::string_view piece, std::string& out);
  // What `piece` becomes: a view of the piece itself (all of it but what
  // is held, the start of a sequence that ends later) when nothing in it
  // changed, or else of `room`, which it then fills.
  std::string_view fit_piece(std::string_view piece, std::string& room);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

  int column() const { return column_; }  // 1 to width, of the art's terminal
  bool wrap_pending() const { return pending_; }

 private:
  // The tokenizer's consumer.
  friend class AnsiTokenizer;
  static constexpr bool kColoursArePlain = true;
  // Inlined into the tokenizer's bulk path, compiled for the processor's compares.
  [[gnu::always_inline]] inline std::size_t text(const char* p, std::size_t n, std::uint64_t columns);
  [[gnu::always_inline]] inline void control(const char* p, bool inside);
  [[gnu::always_inline]] inline bool run(const char* p, std::size_t n, const AnsiRun& masks);
  void sequence(const AnsiSequence& s);

  // Reads a piece, appending to `out` what changed and what went before it;
  // returns where the piece's bytes not held end (from run_ to there: not
  // yet appended).
  const char* read_piece(std::string_view piece, std::string& out);
  void emit_run(const char* to);
  void resync(std::string& out);
  // Puts `s` out as `replacement` (or, with nullopt, as it came), after
  // `before`: the controls inside it go first when either changes.
  void put(const AnsiSequence& s, std::string_view before, std::optional<std::string_view> replacement);
  void csi(const AnsiSequence& s);
  void escape(const AnsiSequence& s);

  AnsiTokenizer tokenizer_;
  int width_;
  int column_ = 1;
  bool pending_ = false;  // the art's terminal would wrap before the next character
  bool beyond_ = false;   // the wider terminal's cursor stands one column right of the art's
  int saved_column_ = 1;

  // The output of the piece under way: from run_ on it has gone through
  // unchanged and is not yet appended to *out_.
  std::string* out_ = nullptr;
  const char* piece_ = nullptr;
  const char* run_ = nullptr;
  bool changed_ = false;
  // The controls inside the sequence under way, as they go out, and
  // whether any of them is rewritten; the insertions alone (BS), for one
  // given on in parts.
  std::string inside_out_, inside_insertions_;
  bool inside_changed_ = false;
  bool in_parts_ = false;  // a sequence too long to hold is under way
  bool after_cut_ = false;  // the last sequence was cut short by the ESC of this one
  std::string replacement_;
};

}  // namespace lumen
