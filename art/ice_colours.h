// iCE colours: art drawn with the blink attribute standing for a bright
// background (the SAUCE record's iCE flag), for terminals that take
// aixterm's bright backgrounds (SGR 100-107): the art's SGR sequences are
// rewritten so that no character blinks and, while the art's blink is on,
// its background is the bright one (40-47 become 100-107; the default
// background, the art's black, becomes 100). Blink is tracked across the
// art's SGR sequences: SGR 5 and 6 set it, 25 clears it, 0 (or none) resets
// it with the background, ESC 7 and 8 save and restore it with the
// background, as they do the colours, ESC c resets it. An SGR without blink
// or background parameters
// goes out as it came; one left with nothing to say is dropped (an empty
// SGR would reset everything). CTerm-class terminals do not need this:
// they take kIceColoursOn before the screen and kIceColoursOff after it.
//
// A consumer of the ANSI tokenizer: only whole SGR sequences without a
// private marker or intermediates mean anything to it; strings, other
// sequences and text go on as they came, and so does a sequence too long
// to hold (more than kMaxHeldSequence bytes). A control inside an SGR
// sequence that is rewritten goes out before it.
//
// Pieces may split the art anywhere: fed in any pieces, the output is the
// same as fed at once. No I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "art/ansi_tokenizer.h"

namespace lumen {

// CTerm: blink shows as a bright background, and back.
inline constexpr std::string_view kIceColoursOn = "\x1b[?33h";
inline constexpr std::string_view kIceColoursOff = "\x1b[?33l";

class IceColours {
 public:
  static constexpr std::size_t kMaxHeldSequence = AnsiTokenizer::kMaxHeld;

  // Appends to `out` what `piece` becomes.
  void convert(std::string_view piece, std::string& out);
  // What `piece` becomes: a view of the piece itself (all of it but what
  // is held, the start of a sequence that ends later) when nothing in it
  // changed, or else of `room`, which it then fills.
  std::string_view convert_piece(std::string_view piece, std::string& room);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

  // Plain bytes, no allocation: it is copied and compared at every SGR.
  struct Background {
    enum class Kind : unsigned char { normal, bright, other };
    Kind kind = Kind::other;
    unsigned char colour = 0;  // 0-7, for normal and bright
    unsigned char length = 0;
    char text[kMaxHeldSequence] = {};  // what sets it, for other: "49", "48;5;17", "48:2::1:2:3"

    static Background of(Kind kind, int colour) {
      Background background;
      background.set(kind, colour);
      return background;
    }
    static Background other(std::string_view code) {
      Background background;
      background.set_other(code);
      return background;
    }
    // In place: a new value built and copied in stalls on its bytes.
    void set(Kind k, int c) {
      kind = k;
      colour = static_cast<unsigned char>(c);
      length = 0;
    }
    void set_other(std::string_view code);  // a code is part of one held sequence: it fits
    std::string_view code() const { return {text, length}; }
    bool operator==(const Background& o) const { return kind == o.kind && colour == o.colour && code() == o.code(); }
  };

 private:
  // The tokenizer's consumer.
  friend class AnsiTokenizer;
  static constexpr bool kColoursArePlain = false;
  [[gnu::always_inline]] std::size_t text(const char*, std::size_t n, std::uint64_t) { return n; }
  [[gnu::always_inline]] inline void control(const char* p, bool inside);
  [[gnu::always_inline]] inline void sequence(const AnsiSequence& s);

  // Appends what the SGR sequence of these parameters becomes to `out` and
  // returns true, or returns false when it goes out as it came.
  bool sgr(std::string_view parameters, std::string& out);
  const char* read_piece(std::string_view piece, std::string& out);

  AnsiTokenizer tokenizer_;
  std::string* out_ = nullptr;
  const char* piece_ = nullptr;
  const char* run_ = nullptr;  // from here the piece has gone through unchanged, not yet appended
  bool changed_ = false;
  std::string inside_;  // the controls inside the sequence under way
  std::string rewritten_;
  bool after_cut_ = false;  // the last sequence was cut short by the ESC of this one
  bool blink_ = false;
  Background background_ = Background::other("49");
  bool saved_blink_ = false;  // as ESC 7 saved them
  Background saved_background_ = Background::other("49");
};

}  // namespace lumen
