// DOS colours on a modern terminal: a DOS terminal's reset is light grey on
// black, where a modern terminal's is its own colours (black on white, say),
// so art that resets its colours and then clears or skips cells shows holes
// of the terminal's background. For a caller whose terminal takes UTF-8,
// every reset in a screen (SGR 0, or an SGR with no parameter) becomes
// SGR 0;37;40, and the default colours (SGR 39, 49) the DOS ones (37, 40).
// The rest of an SGR goes on as it came, and so do the colour numbers of
// SGR 38 and 48 (5;N, 2;R;G;B) and parameters in colon form.
//
// A consumer of the ANSI tokenizer: only whole SGR sequences mean anything
// to it; text, controls, strings and every other sequence go on as they
// came, and so does an SGR with a control inside it. Pieces may split the
// art anywhere. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "art/ansi_tokenizer.h"

namespace lumen {

class DosColours {
 public:
  // Appends to `out` what `piece` becomes.
  void convert(std::string_view piece, std::string& out);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

  // What an SGR with these parameters becomes, or false when it goes on as
  // it came.
  static bool rewrite(std::string_view parameters, std::string& sgr);

 private:
  friend class AnsiTokenizer;
  // The tokenizer's bulk path gives whole SGR sequences among the text, so
  // that art dense with colours is read at the pace of its text: they are
  // found in the runs (an ESC there begins one, whole within the piece).
  static constexpr bool kColoursArePlain = true;
  // What an SGR's parameters need: nothing, only their leading reset
  // rewritten, or the whole rewrite (or, there, nothing after all).
  enum class Shape : unsigned char { as_it_is, reset_first, other };
  static Shape shape_of(std::string_view parameters);
  std::size_t text(const char* p, std::size_t n, std::uint64_t);
  void control(const char*, bool) {}
  void sequence(const AnsiSequence& s);

  AnsiTokenizer tokens_;
  std::string* out_ = nullptr;
  const char* run_ = nullptr;  // from here the piece goes on unchanged, not yet appended
  const char* piece_end_ = nullptr;
  std::string sgr_;
};

}  // namespace lumen
