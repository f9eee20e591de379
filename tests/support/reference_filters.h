// The UTF-8 detector and mapper as first written, a byte at a time. The
// streaming ones in art/utf8_art scan ASCII in bulk; for every input and
// every split into pieces they must give exactly these answers and bytes
// (the screen filters' fuzz target and tests/screen_filters_test.cpp
// compare them). Kept as they were: test code only. (The escape sequences'
// filters, the fitter and the iCE rewriter, are checked by what libvterm
// draws instead: tests/art_property_test.cpp.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumen::reference {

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

}  // namespace lumen::reference
