// The escape-sequence guard of the board check: what libvterm is given of
// a screen, and what the screen's sequences tell of the terminals it needs.
// It reads bytes and does no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::check {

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
//     once for every cell and fill the whole screen: dropped;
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
// off the screen. And it notes the first of the sequences a terminal of the
// DOS era does not know: colours of the 256-colour and 24-bit sets (SGR
// 38;5, 48;5, 38;2, 48;2, with ';' or ':' between) and private modes
// (CSI ? ... h or l).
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
  enum class State { text, escape, csi_params, csi_intermediates, string, string_escape };
  static constexpr unsigned char kEsc = 0x1b, kBel = 0x07, kCan = 0x18;
  static constexpr int kMostSeparators = 15;
  static constexpr int kMostDigits = 9;

  // The bytes after an ESC, which is held back, with any intermediates,
  // until the sequence is known whole: libvterm only ever sees complete
  // escape sequences, so between them it is in its ground state, as this
  // filter is. libvterm ignores NUL and DEL everywhere, and carries out C0
  // controls within a sequence.
  void escape(unsigned char b, std::string& out);

  // Common to both parts of a CSI sequence: true when `b` was dealt with.
  bool csi_common(unsigned char b, std::string& out);

  void csi_param(unsigned char b, std::string& out);

  // A parameter of a CSI sequence is complete: a 5 or a 2 after a 38 or a
  // 48 selects a colour of the 256-colour or the 24-bit set.
  void end_param();

  void csi_intermediate(unsigned char b, std::string& out);

  static constexpr int kLargestParam = 99999;
  static constexpr std::size_t kMostKept = 24;

  State state_ = State::text;
  std::uint64_t consumed_ = 0;     // bytes of the input so far
  std::uint64_t sequence_at_ = 0;  // the offset of the last ESC
  unsigned char leader_byte_ = 0;
  int param_ = 0;                  // the value of the parameter being read
  bool after_colour_set_ = false;  // the last parameter was 38 or 48
  bool extended_ = false;          // this sequence selects an extended colour
  std::string sequence_;           // the first bytes of this CSI sequence, after ESC [
  std::string held_;  // the intermediates of an escape sequence
  int separators_ = 0;
  int digits_ = 0;
  bool leading_ = true;
  bool leader_ = false;
  bool dropping_ = false;
  std::vector<std::size_t>* quiet_ = nullptr;
};

}  // namespace lumen::check
