// The screen filters as first written, a byte or a sequence at a time: the
// art fitter, the iCE colour rewriter and the UTF-8 detector and mapper.
// The streaming filters in art/ scan in bulk; for every input and every
// split into pieces they must give exactly these bytes (the fuzz targets and
// tests/screen_filters_test.cpp compare them). Kept as they were: test code only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumen::reference {

class ArtFitter {
 public:
  enum class Encoding { cp437, utf8 };
  static constexpr std::size_t kMaxHeldSequence = 64;

  explicit ArtFitter(int width = 80, Encoding encoding = Encoding::cp437);

  // Appends to `out` what `piece` becomes.
  void fit(std::string_view piece, std::string& out);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

  int column() const { return column_; }  // 1 to width, of the art's terminal
  bool wrap_pending() const { return pending_; }

 private:
  enum class State : unsigned char { ground, escape, escape_intermediate, csi, csi_given_up, string, string_escape };

  bool csi(std::string_view sequence, std::string& out, const char* run, const char* run_end);
  void control(unsigned char byte, std::string& out);
  void escape_final(unsigned char byte, std::string& out);
  void resync(std::string& out);
  void start_escape(unsigned char byte, std::string& out);

  int width_;
  const unsigned char* classes_;
  int column_ = 1;
  bool pending_ = false;  // the art's terminal would wrap before the next character
  bool beyond_ = false;   // the wider terminal's cursor stands one column right of the art's
  int saved_column_ = 1;
  State state_ = State::ground;
  std::string held_;  // ESC ... of a sequence not yet ended
};

class IceColours {
 public:
  static constexpr std::size_t kMaxHeldSequence = 64;

  // Appends to `out` what `piece` becomes.
  void convert(std::string_view piece, std::string& out);
  // The art ended: appends a sequence still held (cut off by the end).
  void finish(std::string& out);

  struct Background {
    enum class Kind : unsigned char { normal, bright, other } kind = Kind::other;
    int colour = 0;    // 0-7, for normal and bright
    std::string code;  // what sets it, for other: "49", "48;5;17", "48:2::1:2:3"
    bool operator==(const Background&) const = default;
  };

 private:
  enum class State : unsigned char { ground, escape, csi, given_up };
  bool sgr(std::string_view sequence, std::string& out);

  State state_ = State::ground;
  std::string held_;
  bool blink_ = false;
  Background background_{Background::Kind::other, 0, "49"};
};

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
