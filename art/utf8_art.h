// Screens saved as UTF-8: telling them from CP437 art, and mapping them to
// CP437 for callers whose terminals take CP437. No I/O.
//
// A screen is UTF-8 when it begins with the UTF-8 byte-order mark, or when
// every byte of it up to its end-of-file byte 0x1A (what TYPE shows) is
// valid UTF-8 (no C0, C1 or F5-FF byte, no overlong form, no surrogate, no
// sequence cut short) and it holds at least one character of three or four
// bytes (U+0800 and up: the box drawing, block and shade characters UTF-8
// art is made of are all three bytes long).
//
// CP437 art is kept from being taken for UTF-8 by both rules. Its block and
// shade bytes are UTF-8 lead and continuation bytes, so short runs of it
// can be valid UTF-8 (0xDB 0xB1, a full block then a shade, is U+06F1), but
// a screen of any size almost always holds a byte no valid UTF-8 has there:
// a lead byte followed by another lead byte (0xDB 0xDB), a shade with no
// lead byte before it (0xB0 after a blank), 0xC0, 0xC1 or 0xF5-0xFF. And
// where all of it happens to be valid, its pairs of two bytes decode to
// Latin, Greek, Cyrillic, Hebrew or Arabic letters (U+0080-U+07FF), never
// to a character of three bytes, which in CP437 would take one of the Greek
// and mathematical letters 0xE0-0xEF followed by two of the accented letters,
// shades or line pieces 0x80-0xBF: not what art holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumen {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xef\xbb\xbf";

// The length of the well-formed UTF-8 sequence of two to four bytes that
// begins `text`, or 0 when it begins with none (an ASCII byte, a stray
// continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t utf8_sequence_length(std::string_view text);

class Utf8Detector {
 public:
  // Looks at the next piece of the screen.
  void feed(std::string_view piece);
  // What has been fed so far (the whole screen, at the end) is UTF-8.
  bool utf8() const;
  // Nothing fed later can change the answer: the mark was seen, or a byte
  // that is not UTF-8, or the end-of-file byte.
  bool decided() const { return bom_ || invalid_ || ended_; }

 private:
  std::size_t seen_ = 0;  // bytes fed, up to the mark's length
  bool bom_ = false, invalid_ = false, ended_ = false;
  unsigned need_ = 0;  // continuation bytes the character begun still needs
  unsigned char low_ = 0x80, high_ = 0xbf;  // the range the next continuation byte must be in
  std::size_t wide_ = 0;  // characters of three or four bytes
};

// UTF-8 to CP437: every character CP437 has becomes its byte, any other and
// every malformed sequence (each longest piece of one that could begin a
// character) becomes '?'; a byte-order mark at the start is dropped. Bytes
// below 0x80 (control bytes, escape sequences) go out unchanged. Pieces may
// split it anywhere: fed in any pieces, the output is the same as fed at once.
class Utf8ToCp437 {
 public:
  void convert(std::string_view piece, std::string& out);
  // The screen ended: a character cut short becomes '?'.
  void finish(std::string& out);

 private:
  bool first_ = true;  // no character has ended yet
  unsigned need_ = 0;
  unsigned char low_ = 0x80, high_ = 0xbf;
  char32_t character_ = 0;
};

}  // namespace lumen
