// The escape-sequence guard of the board check: what libvterm is given of
// a screen, and what the screen's sequences tell of the terminals it needs.
// A consumer of the ANSI tokenizer, so that libvterm draws what the art's
// terminal draws (the tokens the door's own filters read); it reads bytes
// and does no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/ansi_tokenizer.h"

namespace lumen::check {

// Keeps from libvterm (0.1.4, as Debian ships it) the escape sequences it
// mishandles or reads otherwise than a terminal, passing everything else
// unchanged:
//   - a CSI sequence of more than 16 parameters overruns its array of them:
//     separators past the 15th are dropped with their digits, as later
//     libvterm releases drop excess parameters;
//   - a parameter of more than 9 digits overflows: the digits past the 9th
//     are dropped (it still means "as far as the screen goes");
//   - strings (OSC, DCS, SOS, PM, APC, up to BEL or ST) draw nothing on a
//     caller's terminal and are dropped whole;
//   - DECALN (ESC # 8), a test pattern filling the screen, would call back
//     once for every cell and fill the whole screen: dropped;
//   - after intermediates (ESC ( [), libvterm takes '[' and the like as the
//     start of a sequence, where a terminal designates a character set:
//     dropped;
//   - a CSI sequence with a parameter byte after an intermediate, or a
//     private marker after its first byte, does nothing on a terminal, where
//     libvterm prints what follows: dropped;
//   - an escape sequence too long to hold (ESC and dozens of controls)
//     is dropped with its final byte, '[' too, as the door's filters read it;
//   - a sequence cut short: an escape sequence is dropped; a CSI sequence
//     goes on, then CAN, which cancels a sequence on any terminal (a byte of
//     art that cut it is then text);
//   - NUL and DEL inside an escape sequence, and DEL inside a CSI sequence,
//     are dropped, as libvterm ignores them; other controls inside a
//     sequence act there (an escape sequence's go before it).
//
// It also marks the final bytes of the sequences that move lines within the
// screen without moving the cursor (delete or insert lines, scroll up or
// down: CSI M, L, S, T): libvterm tells of their moves as it tells of a
// scroll, and a line deleted at the top row would look like rows scrolled
// off the screen. And it notes the first of the sequences a terminal of the
// DOS era does not know: colours of the 256-colour and 24-bit sets (SGR
// 38;5, 48;5, 38;2, 48;2, with ';' or ':' between) and private modes
// (CSI ? ... h or l). It reads CP437 bytes, before their translation to UTF-8.
class EscapeGuard {
 public:
  // The offsets in the input of the ESC that begins the first such
  // sequence of each kind, and the private mode's sequence itself.
  std::optional<std::uint64_t> extended_colour_at;
  std::optional<std::uint64_t> private_mode_at;
  std::string private_mode;

  // Appends to `out` what libvterm is to be given of `in`, and to `quiet`
  // the offsets in `out` of the final bytes of those line moves.
  void pass(std::string_view in, std::string& out, std::vector<std::size_t>& quiet);

 private:
  // The tokenizer's consumer.
  friend class lumen::AnsiTokenizer;
  static constexpr bool kColoursArePlain = false;
  std::size_t text(const char* p, std::size_t n, std::uint64_t);
  void control(const char* p, bool inside);
  void sequence(const AnsiSequence& s);

  void csi(const AnsiSequence& s);
  void escape(const AnsiSequence& s);
  // The offset in the input of where `s` begins.
  std::uint64_t offset_of(const AnsiSequence& s) const;

  // A CSI sequence's bytes after ESC [, one at a time.
  void csi_begin(std::uint64_t at);
  void csi_byte(unsigned char b);
  void csi_end(unsigned char final);
  // A parameter of a CSI sequence is complete: a 5 or a 2 after a 38 or a
  // 48 selects a colour of the 256-colour or the 24-bit set.
  void end_param();

  static constexpr int kMostSeparators = 15;
  static constexpr int kMostDigits = 9;
  static constexpr int kLargestParam = 99999;
  static constexpr std::size_t kMostKept = 24;

  AnsiTokenizer tokenizer_;
  std::string* out_ = nullptr;
  std::vector<std::size_t>* quiet_ = nullptr;
  const char* piece_ = nullptr;
  std::uint64_t consumed_ = 0;  // bytes of the input before this piece

  bool in_csi_ = false;     // a CSI sequence too long to hold, given in parts, is under way
  bool in_escape_ = false;  // and an escape sequence
  std::uint64_t sequence_at_ = 0;  // the offset of its ESC
  unsigned char leader_byte_ = 0;
  int param_ = 0;                  // the value of the parameter being read
  bool after_colour_set_ = false;  // the last parameter was 38 or 48
  bool extended_ = false;          // this sequence selects an extended colour
  bool intermediate_ = false;      // this sequence has an intermediate byte
  std::string sequence_;           // the first bytes of this CSI sequence, after ESC [
  std::string held_;               // an escape sequence's intermediates (two at most)
  int separators_ = 0;
  int digits_ = 0;
  bool leading_ = true;
  bool leader_ = false;
  bool dropping_ = false;
};

}  // namespace lumen::check
