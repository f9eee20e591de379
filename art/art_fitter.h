// Draws ANSI art made for an 80-column terminal (or the width its SAUCE
// record gives) on a wider one as it shows on its own width. A streaming
// model of the art's cursor column: every byte goes on unchanged, and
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
// The model: printable bytes take one column each (in CP437 every byte from
// 0x20 up except DEL, which terminals ignore; in UTF-8 every byte that
// starts a character); CR, LF, VT, FF, BS, TAB with stops every 8 columns;
// CSI A B C D E F G H f d ` a e with their defaults and clamping; save and
// restore (ESC 7 / ESC 8, CSI s / CSI u; the restored cursor has no wrap
// pending); ESC c, ESC E, ESC D, ESC M; erases (J, K) and other sequences do
// not move it. A sequence with a private marker or an intermediate byte
// (CSI ? 7 h, the font selection CSI 0 ; 1 SP D) never moves it. Strings
// (OSC, DCS, APC, PM, SOS) go through whole to their ST or BEL.
//
// Runs of characters and colour (SGR) sequences, most of any art, are taken
// 64 bytes at a time (art/art_scan.h); everything else a byte or a
// sequence at a time.
//
// Pieces may split the art anywhere: fed in any pieces, the output is the
// same as fed at once. A control sequence is held until its final byte, at
// most kMaxHeldSequence bytes; a longer one is passed on as it comes and not
// interpreted. No I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

inline constexpr int kArtColumns = 80;

// The width to fit a screen to on a terminal of `terminal_columns`, or
// nullopt when it needs no fitting (a terminal no wider than the art, or of
// a width nobody knows: 0). The art's width is 80, or the SAUCE width when
// that is wider and the terminal has room for it.
std::optional<int> fitting_width(unsigned sauce_width, int terminal_columns);

class ArtFitter {
 public:
  enum class Encoding { cp437, utf8 };
  static constexpr std::size_t kMaxHeldSequence = 64;

  explicit ArtFitter(int width = kArtColumns, Encoding encoding = Encoding::cp437);

  // Appends to `out` what `piece` becomes.
  void fit(std::string_view piece, std::string& out);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

  int column() const { return column_; }  // 1 to width, of the art's terminal
  bool wrap_pending() const { return pending_; }

 private:
  enum class State : unsigned char { ground, escape, escape_intermediate, csi, csi_given_up, string, string_escape };

  const char* bulk(const char* p, const char* end, const char*& run, std::string& out);
  bool csi(std::string_view sequence, std::string& out, const char* run, const char* run_end);
  void control(unsigned char byte, std::string& out);
  void escape_final(unsigned char byte, std::string& out);
  void resync(std::string& out);

  int width_;
  bool utf8_;
  const unsigned char* classes_;
  int column_ = 1;
  bool pending_ = false;  // the art's terminal would wrap before the next character
  bool beyond_ = false;   // the wider terminal's cursor stands one column right of the art's
  int saved_column_ = 1;
  State state_ = State::ground;
  std::string held_;  // ESC ... of a sequence not yet ended
};

}  // namespace lumen
