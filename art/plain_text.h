// A screen as text alone, for a caller whose terminal takes no ANSI (a
// plain terminal, a screen reader): a consumer of the art's tokens that
// removes every escape sequence and string, turns a cursor move to the
// right (CSI n C, the blanks ANSI art saves) into that many blanks, and
// keeps of the C0 controls only those a plain terminal acts on (BS, TAB,
// LF, FF, CR). Every other byte, CP437 or UTF-8, passes as it is. Pieces may
// split a sequence anywhere. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "art/ansi_tokenizer.h"

namespace lumen {

class PlainText {
 public:
  // Appends the text of `bytes` to `out`.
  void convert(std::string_view bytes, std::string& out);
  // The end of the screen: a sequence left open goes with it.
  void finish(std::string& out);

  // The consumer of the tokens (see AnsiTokenizer).
  struct Sink {
    std::string& out;
    static constexpr bool kColoursArePlain = false;
    std::size_t text(const char* p, std::size_t n, std::uint64_t) {
      out.append(p, n);
      return n;
    }
    void control(const char* p, bool inside);
    void sequence(const AnsiSequence& s);
  };

 private:
  AnsiTokenizer tokens_;
};

}  // namespace lumen
