// The colours of a DOS screen for a terminal of today: art was drawn for
// terminals whose own colours were light grey on black, and resets its
// colours (SGR 0, an empty SGR or parameter) before it clears or skips
// cells, which such a terminal fills with black. A terminal whose own
// background is light (xterm as it ships: black on white) fills them with
// white. Every reset becomes the DOS one, 0;37;40 (37 or 40 left out where
// the SGR sequence sets that colour itself after the reset: 0;1;33;44 stays
// as it is, and no byte more goes to the caller), and the default colours
// (SGR 39, 49) the DOS colours (37, 40), so the art shows as it was drawn
// whatever the terminal's own colours. The numbers of the 256-colour and
// 24-bit colours (38;5;n, 48;2;r;g;b) and sub-parameters (38:2::r:g:b) are
// left alone.
//
// A consumer of the ANSI tokenizer: only whole SGR sequences without a
// private marker or intermediates mean anything to it; everything else goes
// on as it came. A control inside an SGR sequence it rewrites goes out
// before it.
//
// Pieces may split the art anywhere: fed in any pieces, the output is the
// same as fed at once. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "art/ansi_tokenizer.h"
#include "platform/terminal_types.h"

namespace lumen {

class DosColours {
 public:
  // Appends to `out` what `piece` becomes.
  void convert(std::string_view piece, std::string& out);
  // What `piece` becomes: a view of the piece itself (all of it but what
  // is held, the start of a sequence that ends later) when nothing in it
  // changed, or else of `room`, which it then fills.
  std::string_view convert_piece(std::string_view piece, std::string& room);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

 private:
  // The tokenizer's consumer.
  friend class AnsiTokenizer;
  static constexpr bool kColoursArePlain = false;
  [[gnu::always_inline]] std::size_t text(const char*, std::size_t n, std::uint64_t) { return n; }
  [[gnu::always_inline]] void control(const char* p, bool inside) {
    if (inside) inside_ += *p;
  }
  void sequence(const AnsiSequence& s);

  // Appends to `out` the parameters of the SGR sequence of `parameters`
  // with the DOS colours, and returns true; or returns false when it has
  // nothing to change.
  static bool dos(std::string_view parameters, std::string& out);
  // The same with 0;37;40 put in at every reset.
  static void dos_at_resets(std::string_view parameters, std::string& out);
  const char* read_piece(std::string_view piece, std::string& out);

  AnsiTokenizer tokenizer_{Charset::utf8};  // the character set does not matter here
  std::string* out_ = nullptr;
  const char* piece_ = nullptr;
  const char* run_ = nullptr;  // from here the piece has gone through unchanged, not yet appended
  bool changed_ = false;
  std::string inside_;  // the controls inside the sequence under way
  std::string rewritten_;
};

}  // namespace lumen
