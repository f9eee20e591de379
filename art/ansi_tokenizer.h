// The one reader of a screen's escape sequences: an ECMA-48 tokenizer that
// parses as a DEC VT does (and libvterm and xterm after it). Every filter
// that must know what the art does (the fitter, the pager, the iCE
// rewriter, the board check's escape guard) is a consumer of its tokens
// with its own meaning of them. No I/O.
//
// Tokens, in the order of the bytes:
//   text      a run of bytes from 0x20 up but DEL, at most 64, the bytes
//             that take a column marked (CP437: all; UTF-8: those that
//             begin a character)
//   control   one C0 control or DEL; inside an escape or CSI sequence too,
//             where the terminal carries it out at once and the sequence
//             goes on (it is given before the sequence that holds it)
//   sequence  ESC intermediates final (escape: intermediates 0x20-0x2F,
//             final 0x30-0x7E); ESC [ parameters intermediates final (CSI:
//             parameters 0x30-0x3F, intermediates 0x20-0x2F, final
//             0x40-0x7E); a string: OSC (ESC ]), DCS (ESC P), SOS (ESC X),
//             PM (ESC ^) or APC (ESC _), up to ST (ESC \) or BEL, given in
//             parts as it comes.
//
// States: ground; escape (after ESC), escape_intermediate, csi; too_long
// (an escape or CSI sequence of more than kMaxHeld bytes: given on in parts
// as it comes, not to be read); string, string_escape (ESC inside a string).
// A sequence is cut short by ESC (which begins the next one), by CAN or SUB
// (then given as controls), and, outside a string, by a byte from 0x80 up,
// which is no part of a sequence: it is read again as text. A string's C0
// controls are part of it.
//
// Pieces may split the art anywhere: fed in any pieces, the same tokens come
// with the same bytes. An escape or CSI sequence is held until it ends, so
// that a consumer is given it whole; strings and too-long sequences are given
// in parts. Runs of text (and CSI sequences whole within them) are read 64
// bytes at a time (art/art_scan.h) while that many are left.
//
// A consumer is a class with
//   std::size_t text(const char* p, std::size_t n, std::uint64_t columns);
//     `columns` bit i: byte p[i] takes a column. Returns how many of the n
//     bytes it took: fewer stops read() after them.
//   void control(const char* p, bool inside);
//   void sequence(const AnsiSequence& s);
//   static constexpr bool kColoursArePlain;
// With kColoursArePlain, whole SGR sequences (CSI ... m) that the bulk path
// meets among the text are given as part of its runs (their bytes take no
// column) rather than one by one: for a consumer to which colours mean
// nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "art/art_scan.h"
#include "platform/terminal_types.h"

namespace lumen {

struct AnsiSequence {
  enum class Kind : unsigned char { escape, csi, string };
  enum class End : unsigned char {
    whole,  // an escape or CSI sequence, from ESC to its final byte
    part,   // a string's bytes, or a too-long sequence's, so far: more follows
    last,   // the last part: up to a string's ST or BEL, a too-long sequence's final byte
    cut,    // cut short: its bytes (since the last part, for a string or a too-long one)
  };
  Kind kind = Kind::escape;
  End end = End::whole;
  unsigned char final = 0;       // whole, last: the final byte (a string's: '\\' of ST, or BEL)
  unsigned char introducer = 0;  // a string: ']', 'P', 'X', '^' or '_'
  unsigned char cut_by = 0;      // cut: ESC, CAN, SUB or the byte from 0x80 up; 0 at the end of the art
  bool held = false;       // it began in an earlier piece: `bytes` is the tokenizer's copy of all of it
  bool controls = false;   // whole, cut: C0 controls or DEL stand inside it
  bool malformed = false;  // whole CSI: a parameter byte after an intermediate (a terminal does nothing)
  std::string_view bytes;  // as they came, controls inside included
  // A whole sequence's, without the controls inside.
  std::string_view parameters;     // CSI: 0x30-0x3F, a private marker ('<' '=' '>' '?') first
  std::string_view intermediates;  // 0x20-0x2F
  const char* end_in_piece = nullptr;  // just after it in the piece read (nullptr from finish())

  bool private_marker() const { return !parameters.empty() && static_cast<unsigned char>(parameters[0]) >= 0x3c; }
  // A CSI sequence a consumer may act on: whole, no private marker, no intermediate.
  bool plain_csi() const {
    return kind == Kind::csi && end == End::whole && !malformed && intermediates.empty() && !private_marker();
  }
  bool sgr() const { return plain_csi() && final == 'm'; }
};

// The parameters of a CSI sequence, one at a time: "1;;31" gives "1", "", "31".
struct AnsiParameters {
  std::string_view rest;
  bool more = true;
  std::string_view next() {
    const auto semicolon = rest.find(';');
    const std::string_view one = rest.substr(0, semicolon);
    if (semicolon == std::string_view::npos) {
      rest = {};
      more = false;
    } else {
      rest.remove_prefix(semicolon + 1);
    }
    return one;
  }
};

inline constexpr int kLargestAnsiNumber = 65535;

// A parameter's number: 0 when it is empty, at most kLargestAnsiNumber, -1
// when it holds anything but digits.
int ansi_number(std::string_view parameter);

class AnsiTokenizer {
 public:
  // The longest escape or CSI sequence given whole, from ESC to its final byte.
  static constexpr std::size_t kMaxHeld = 64;

  explicit AnsiTokenizer(Charset charset = Charset::cp437) : utf8_(charset == Charset::utf8) {}

  // Reads the next piece of the art, giving its tokens to `consumer`.
  // Returns how many bytes of `piece` were read: all, or fewer when the
  // consumer stopped in a run of text (the rest is to be given again).
  template <class Consumer>
  std::size_t read(std::string_view piece, Consumer& consumer);

  // The art ended: a sequence or string still open is cut short by the end.
  template <class Consumer>
  void finish(Consumer& consumer);

  // Bytes at the end of the last piece read that belong to a sequence not
  // yet given (it is held, and comes whole later).
  std::size_t held_in_piece() const { return held_in_piece_; }
  bool in_ground() const { return state_ == State::ground; }

 private:
  enum class State : unsigned char { ground, escape, escape_intermediate, csi, too_long, string, string_escape };
  static constexpr unsigned char kEsc = 0x1b, kCan = 0x18, kSub = 0x1a, kBel = 0x07;

  // The bytes of the token under way from the piece up to `to`: a view of
  // the piece, or of held_ when the token began in an earlier piece.
  std::string_view bytes_to(const char* to, bool& held) {
    if (held_.empty()) {
      held = false;
      return {start_, static_cast<std::size_t>(to - start_)};
    }
    held_.append(start_, to);
    held = true;
    return held_;
  }
  std::size_t length_to(const char* to) const { return held_.size() + static_cast<std::size_t>(to - start_); }

  // Fills in a whole sequence's parameters and intermediates (not inline:
  // the bulk path does the common case itself).
  void parse(AnsiSequence& s);

  template <class Consumer>
  void dispatch(AnsiSequence::Kind kind, AnsiSequence::End end, const char* to, unsigned char final, unsigned char cut_by,
                Consumer& consumer);
  template <class Consumer>
  const char* bulk(const char* p, const char* end, Consumer& consumer, bool& stopped);
  template <class Consumer>
  const char* ground_scalar(const char* p, const char* end, Consumer& consumer, bool& stopped);
  template <class Consumer>
  const char* inside(const char* p, const char* end, Consumer& consumer);
  template <class Consumer>
  void cut(const char* at, unsigned char by, Consumer& consumer);

  bool utf8_;
  State state_ = State::ground;
  AnsiSequence::Kind kind_ = AnsiSequence::Kind::escape;  // of the sequence under way (too_long)
  unsigned char introducer_ = 0;                          // of the string under way
  bool controls_ = false;                                 // inside the sequence under way
  bool esc_held_ = false;  // string_escape: the ESC ended the last piece and is held alone
  const char* start_ = nullptr;  // where the token under way begins in this piece
  std::string held_;             // its bytes from earlier pieces
  std::string clean_;            // a sequence's bytes without the controls inside
  std::size_t held_in_piece_ = 0;
};

// --- the reader ---------------------------------------------------------------

template <class Consumer>
void AnsiTokenizer::dispatch(AnsiSequence::Kind kind, AnsiSequence::End end, const char* to, unsigned char final,
                             unsigned char cut_by, Consumer& consumer) {
  AnsiSequence s;
  s.kind = kind;
  s.end = end;
  s.final = final;
  s.cut_by = cut_by;
  s.introducer = introducer_;
  s.controls = controls_;
  s.bytes = bytes_to(to, s.held);
  s.end_in_piece = to;
  if (end == AnsiSequence::End::whole) parse(s);
  consumer.sequence(s);
  held_.clear();
  start_ = to;
  if (end != AnsiSequence::End::part) controls_ = false;
}

// A sequence under way is cut short at `at` by the byte `by` (0: the end).
template <class Consumer>
void AnsiTokenizer::cut(const char* at, unsigned char by, Consumer& consumer) {
  const auto kind = state_ == State::string || state_ == State::string_escape ? AnsiSequence::Kind::string
                    : state_ == State::too_long                                  ? kind_
                    : state_ == State::csi                                       ? AnsiSequence::Kind::csi
                                                                                 : AnsiSequence::Kind::escape;
  dispatch(kind, AnsiSequence::End::cut, at, 0, by, consumer);
  state_ = State::ground;
}

template <class Consumer>
const char* AnsiTokenizer::bulk(const char* p, const char* const end, Consumer& consumer, bool& stopped) {
  using std::uint64_t;
  constexpr uint64_t kAll = ~uint64_t{0};
  const auto low = [](int n) { return n >= 64 ? kAll : (uint64_t{1} << n) - 1; };
  while (end - p >= art_scan::kBlock) {
    const art_scan::Masks m = art_scan::masks(reinterpret_cast<const unsigned char*>(p), utf8_);
    // CSI sequences ESC [ (0x20-0x3F)* final, found by carrying each start
    // through the run of middle bytes after it: each lands on the byte
    // that ends the run, its final byte if it is whole here.
    const uint64_t starts = m.escape & (m.bracket >> 1) & (kAll >> 2);
    const uint64_t sum = m.middle + (starts << 2);
    const uint64_t landings = sum & ~m.middle;
    uint64_t events = ~m.text;  // controls and ESC
    uint64_t columns = m.columns;
    int limit = art_scan::kBlock;  // a CSI sequence that is no colours, or not whole here
    if constexpr (Consumer::kColoursArePlain) {
      // The bytes of each sequence, ESC to final, right up to the first
      // that is not a whole SGR: each start's landing comes before the next start.
      const uint64_t other = landings & ~m.sgr_end;
      if (other) {
        limit = 63 - std::countl_zero(starts & ((other & -other) - 1));
      } else if (sum < m.middle) {  // the last start's sequence runs past the block
        limit = 63 - std::countl_zero(starts);
      }
      const uint64_t sequences = ((landings << 1) - starts) & low(limit);
      events &= ~sequences & low(limit);
      columns &= ~sequences;
    }
    int at = 0;
    for (;;) {
      const uint64_t ahead = at >= art_scan::kBlock ? 0 : events & (kAll << at);
      const int e = ahead ? std::countr_zero(ahead) : limit;
      if (e > at) {
        const std::size_t n = static_cast<std::size_t>(e - at);
        const std::size_t taken = consumer.text(p + at, n, (columns >> at) & low(e - at));
        if (taken < n) {
          stopped = true;
          return p + at + taken;
        }
      }
      if (e >= art_scan::kBlock) {
        p += art_scan::kBlock;
        break;
      }
      if (p[e] != kEsc) {
        consumer.control(p + e, false);
        at = e + 1;
        continue;
      }
      if (starts >> e & 1) {
        const uint64_t after = landings & (kAll << (e + 2));
        const int final = after ? std::countr_zero(after) : art_scan::kBlock;
        if (final < art_scan::kBlock && (m.final >> final & 1)) {
          AnsiSequence s;
          s.kind = AnsiSequence::Kind::csi;
          s.final = static_cast<unsigned char>(p[final]);
          s.bytes = std::string_view(p + e, static_cast<std::size_t>(final + 1 - e));
          s.end_in_piece = p + final + 1;
          if (m.intermediate & low(final) & ~low(e + 2)) {
            parse(s);
          } else {
            s.parameters = s.bytes.substr(2, s.bytes.size() - 3);
          }
          consumer.sequence(s);
          at = final + 1;
          if (e < limit) continue;
          p += at;  // past the first that is no colours: the masks from here are read afresh
          break;
        }
      }
      // An ESC that begins nothing whole here: read the block afresh from
      // it, where it may be; or, at the block's start, a byte at a time.
      if (e == 0) return p;
      p += e;
      break;
    }
  }
  return p;
}

template <class Consumer>
const char* AnsiTokenizer::ground_scalar(const char* p, const char* const end, Consumer& consumer, bool& stopped) {
  const auto b = static_cast<unsigned char>(*p);
  if (b == kEsc) {
    state_ = State::escape;
    start_ = p;
    controls_ = false;
    return p + 1;
  }
  if (b < 0x20 || b == 0x7f) {
    consumer.control(p, false);
    return p + 1;
  }
  const char* q = p;
  std::uint64_t columns = 0;
  const char* const stop = end - p > art_scan::kBlock ? p + art_scan::kBlock : end;
  for (; q < stop; ++q) {
    const auto c = static_cast<unsigned char>(*q);
    if (c < 0x20 || c == 0x7f) break;
    if (!(utf8_ && c >= 0x80 && c < 0xc0)) columns |= std::uint64_t{1} << (q - p);
  }
  const std::size_t n = static_cast<std::size_t>(q - p);
  const std::size_t taken = consumer.text(p, n, columns);
  if (taken < n) stopped = true;
  return p + taken;
}

// One byte of a sequence under way, or a run of a string's.
template <class Consumer>
const char* AnsiTokenizer::inside(const char* p, const char* const end, Consumer& consumer) {
  using Kind = AnsiSequence::Kind;
  using End = AnsiSequence::End;
  const auto b = static_cast<unsigned char>(*p);
  switch (state_) {
    case State::string: {
      const char* q = p;
      while (q < end) {
        const auto c = static_cast<unsigned char>(*q);
        if (c == kBel || c == kEsc || c == kCan || c == kSub) break;
        ++q;
      }
      if (q == end) return q;
      const auto c = static_cast<unsigned char>(*q);
      if (c == kBel) {
        dispatch(Kind::string, End::last, q + 1, kBel, 0, consumer);
        state_ = State::ground;
      } else if (c == kEsc) {
        state_ = State::string_escape;
      } else {
        cut(q, c, consumer);  // CAN or SUB: then read as a control
        return q;
      }
      return q + 1;
    }
    case State::string_escape:
      if (b == '\\') {
        dispatch(Kind::string, End::last, p + 1, '\\', 0, consumer);
        state_ = State::ground;
        esc_held_ = false;
        return p + 1;
      }
      // ESC and this byte begin the next sequence: the string ends before the ESC.
      if (!esc_held_) {
        const char* const esc = p - 1;
        dispatch(Kind::string, End::cut, esc, 0, kEsc, consumer);
        start_ = esc;
      } else {  // the ESC ended the last piece, and is all that is held
        std::string esc;
        esc.swap(held_);
        const char* const from = start_;
        dispatch(Kind::string, End::cut, start_, 0, kEsc, consumer);
        held_.swap(esc);
        start_ = from;
      }
      esc_held_ = false;
      state_ = State::escape;
      controls_ = false;
      return p;
    default:
      break;
  }
  // An escape or CSI sequence, or a too-long one.
  if (b == kEsc || b == kCan || b == kSub || b >= 0x80) {
    cut(p, b, consumer);
    if (b == kEsc) {
      state_ = State::escape;
      start_ = p;
      return p + 1;
    }
    return p;  // read again in the ground state
  }
  if (b < 0x20 || b == 0x7f) {
    consumer.control(p, true);
    controls_ = true;
  } else if (state_ == State::too_long) {
    const bool final = kind_ == Kind::csi ? b >= 0x40 : b >= 0x30;
    if (final) {
      dispatch(kind_, End::last, p + 1, b, 0, consumer);
      state_ = State::ground;
    }
    return p + 1;
  } else if (state_ == State::escape && b == '[') {
    state_ = State::csi;
  } else if (state_ == State::escape && (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')) {
    state_ = State::string;
    introducer_ = b;
  } else if (b < 0x30 || (state_ == State::csi && b < 0x40)) {
    if (state_ == State::escape) state_ = State::escape_intermediate;
  } else {
    dispatch(state_ == State::csi ? Kind::csi : Kind::escape, End::whole, p + 1, b, 0, consumer);
    state_ = State::ground;
    return p + 1;
  }
  if (state_ != State::string && state_ != State::too_long && length_to(p + 1) >= kMaxHeld) {
    kind_ = state_ == State::csi ? Kind::csi : Kind::escape;
    dispatch(kind_, End::part, p + 1, 0, 0, consumer);
    state_ = State::too_long;
  }
  return p + 1;
}

template <class Consumer>
std::size_t AnsiTokenizer::read(std::string_view piece, Consumer& consumer) {
  held_in_piece_ = 0;
  if (piece.empty()) return 0;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  start_ = p;
  bool stopped = false;
  while (p < end) {
    if (state_ == State::ground) {
      if (end - p >= art_scan::kBlock) {
        p = bulk(p, end, consumer, stopped);
        if (stopped) return static_cast<std::size_t>(p - piece.data());
        if (end - p >= art_scan::kBlock && static_cast<unsigned char>(*p) != kEsc) continue;
        if (p == end) break;
      }
      p = ground_scalar(p, end, consumer, stopped);
      if (stopped) return static_cast<std::size_t>(p - piece.data());
    } else {
      p = inside(p, end, consumer);
    }
  }
  // The end of the piece: a sequence under way is held; a string's or a
  // too-long sequence's bytes so far are given.
  switch (state_) {
    case State::ground:
      break;
    case State::string:
    case State::too_long:
      if (end > start_ || !held_.empty()) {
        dispatch(state_ == State::string ? AnsiSequence::Kind::string : kind_, AnsiSequence::End::part, end, 0, 0,
                 consumer);
      }
      break;
    case State::string_escape:
      if (end - 1 > start_ || !held_.empty()) {
        dispatch(AnsiSequence::Kind::string, AnsiSequence::End::part, end - 1, 0, 0, consumer);
      }
      held_.assign(1, static_cast<char>(kEsc));
      esc_held_ = true;
      start_ = end;
      held_in_piece_ = 1;
      break;
    default:
      held_in_piece_ = static_cast<std::size_t>(end - start_);
      held_.append(start_, end);
      start_ = end;
      break;
  }
  return piece.size();
}

template <class Consumer>
void AnsiTokenizer::finish(Consumer& consumer) {
  start_ = nullptr;
  held_in_piece_ = 0;
  if (state_ == State::ground) return;
  if (state_ == State::string_escape) {  // the string, then a lone ESC
    std::string esc;
    esc.swap(held_);
    state_ = State::string;
    cut(nullptr, 0, consumer);
    held_.swap(esc);
    esc_held_ = false;
    state_ = State::escape;
  }
  cut(nullptr, 0, consumer);
}

}  // namespace lumen
