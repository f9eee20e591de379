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
//             goes on (it is given before the sequence that holds it; in
//             one too long to hold, right after the part before it)
//   sequence  ESC intermediates final (escape: intermediates 0x20-0x2F,
//             final 0x30-0x7E); ESC [ parameters intermediates final (CSI:
//             parameters 0x30-0x3F, intermediates 0x20-0x2F, final
//             0x40-0x7E); a string: OSC (ESC ]), DCS (ESC P), SOS (ESC X),
//             PM (ESC ^) or APC (ESC _), up to ST (ESC \) or BEL, given in
//             parts as it comes.
//
// States: ground; escape (after ESC), escape_intermediate, csi; too_long
// (an escape or CSI sequence of more than kMaxHeld bytes, controls inside
// counted: given on in parts as it comes, not to be read; it keeps the kind
// it had, so after ESC and controls alone the next byte from 0x30 ends it,
// '[' too); string, string_escape (ESC inside a string).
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
//     bytes it took: fewer stops read() after them, and so does all of them
//     when the consumer has `bool stop() const` and it says so.
//   void control(const char* p, bool inside);
//   void sequence(const AnsiSequence& s);
//   static constexpr bool kColoursArePlain;
// and may have
//   bool run(const char* p, std::size_t n, const AnsiRun& masks);
//     given first, the bytes of a block up to its first escape sequence;
//     true: taken whole, false: they come as text and controls.
// With kColoursArePlain, whole SGR sequences (CSI ... m) that the bulk path
// meets among the text are given as part of its runs (their bytes take no
// column; one that runs on from one block of 64 into the next goes half
// with each block's text) rather than one by one: for a consumer to which
// colours mean nothing.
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
  bool malformed = false;  // whole CSI: a parameter byte after an intermediate, or a private marker
                           // after the first parameter byte (a terminal does nothing)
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

// A run of bytes the bulk path read at once, up to 64: text (with colours
// among it, for a consumer to which they are nothing) and C0 controls; bit i
// of each mask for byte i.
struct AnsiRun {
  std::uint64_t columns = 0;          // text that takes a column
  std::uint64_t controls = 0;         // C0 controls and DEL
  std::uint64_t carriage_return = 0;  // among them CR
  std::uint64_t line_feed = 0;        // and LF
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

  explicit AnsiTokenizer(Charset charset = Charset::cp437, art_scan::Isa isa = art_scan::best_isa())
      : utf8_(charset == Charset::utf8), isa_(isa) {}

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

  // Whether a consumer asks read() to stop after the text it took.
  template <class Consumer>
  [[gnu::always_inline]] static bool stops(const Consumer& consumer) {
    if constexpr (requires { consumer.stop(); }) {
      return consumer.stop();
    } else {
      return false;
    }
  }

  // Fills in a whole sequence's parameters and intermediates (not inline:
  // the bulk path does the common case itself).
  void parse(AnsiSequence& s);

  template <class Consumer>
  void dispatch(AnsiSequence::Kind kind, AnsiSequence::End end, const char* to, unsigned char final, unsigned char cut_by,
                Consumer& consumer);
  template <class Consumer>
  const char* bulk(const char* p, const char* end, Consumer& consumer, bool& stopped);
  struct Stream;
  struct Sequences;
  template <class Consumer, art_scan::Isa isa, bool utf8>
  const char* bulk_loop(const char* p, const char* end, Consumer& consumer, bool& stopped);
  template <class Consumer, art_scan::Isa isa, bool utf8>
  const char* bulk_block(const char* p, const char* end, Consumer& consumer, Stream& stream, bool& stopped);
  template <art_scan::Isa isa, bool utf8>
  static art_scan::Masks masks(const char* at);
  template <art_scan::Isa isa>
  static std::uint64_t middle(const char* at);
  template <class Consumer>
  void deliver_csi(const char* from, const char* to, Consumer& consumer, std::uint64_t intermediates = 1);
  template <class Consumer>
  const char* bulk_plain(const char* p, const char* end, Consumer& consumer, bool& stopped);
#ifdef LUMEN_ART_SCAN_X86
  template <class Consumer>
  const char* bulk_sse2(const char* p, const char* end, Consumer& consumer, bool& stopped);
  template <class Consumer>
  const char* bulk_avx2(const char* p, const char* end, Consumer& consumer, bool& stopped);
  template <class Consumer>
  const char* bulk_avx512(const char* p, const char* end, Consumer& consumer, bool& stopped);
#endif
  template <class Consumer>
  const char* ground_scalar(const char* p, const char* end, Consumer& consumer, bool& stopped);
  template <class Consumer>
  const char* inside(const char* p, const char* end, Consumer& consumer);
  template <class Consumer>
  void cut(const char* at, unsigned char by, Consumer& consumer);

  bool utf8_;
  art_scan::Isa isa_;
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

// The bit stream's carries from one block to the next.
struct AnsiTokenizer::Stream {
  std::uint64_t starts_high = 0;  // the last block's starts at 62 and 63: their bodies begin here
  bool add_carry = false, landing_high = false, borrow = false;
  const char* open = nullptr;  // a whole CSI sequence that runs into this block, not yet given: its ESC,
  const char* open_end = nullptr;  // and just past its final byte
  bool colours_run_on = false;  // colours went with the last block's text, and end in this one's
};

// One block's CSI sequences: starts (at ESC), landings (just after each
// body's run of middle bytes) and fill (each sequence's bytes, ESC to
// landing), the stream's carries taken in and the new ones given out.
struct AnsiTokenizer::Sequences {
  std::uint64_t starts, landings, fill;
  bool carried, borrowed;
  [[gnu::always_inline]] Sequences(const art_scan::Masks& m, std::uint64_t next_bracket, const Stream& stream) {
    starts = m.escape & ((m.bracket >> 1) | (next_bracket << 63));
    std::uint64_t sum, part;
    // Both carries are wanted: no short cut.
    carried = static_cast<int>(__builtin_add_overflow(m.middle, (starts << 2) | stream.starts_high, &part)) |
              static_cast<int>(__builtin_add_overflow(part, static_cast<std::uint64_t>(stream.add_carry), &sum));
    landings = sum & ~m.middle;
    const std::uint64_t lifted = (landings << 1) | static_cast<std::uint64_t>(stream.landing_high);
    borrowed = static_cast<int>(__builtin_sub_overflow(lifted, starts, &part)) |
               static_cast<int>(__builtin_sub_overflow(part, static_cast<std::uint64_t>(stream.borrow), &fill));
  }
  [[gnu::always_inline]] void carry(Stream& stream) const {
    stream.starts_high = starts >> 62;
    stream.add_carry = carried;
    stream.landing_high = landings >> 63;
    stream.borrow = borrowed;
  }
  // The start of a sequence whose body runs into the next block, or 64.
  [[gnu::always_inline]] int tail() const {
    const int last = 63 - std::countl_zero(starts | 1);
    const bool runs_on = (starts >> 62) != 0 || (carried && starts != 0);
    return runs_on ? last : art_scan::kBlock;
  }
  // Where that sequence ends in the next block, given its middle bytes:
  // the byte after them, 64 when they fill it.
  [[gnu::always_inline]] static int close(int tail, std::uint64_t next_middle) {
    const std::uint64_t rest = ~next_middle & ~static_cast<std::uint64_t>(tail == 63);
    return rest ? std::countr_zero(rest) : art_scan::kBlock;
  }
};

template <class Consumer, art_scan::Isa isa, bool utf8>
[[gnu::always_inline]] inline const char* AnsiTokenizer::bulk_loop(const char* p, const char* const end, Consumer& consumer,
                                                                   bool& stopped) {
  using std::uint64_t;
  constexpr int kBlock = art_scan::kBlock;
  // The blocks are read as one stream of bits, 64 at a time: CSI sequences
  // ESC [ (0x20-0x3F)* final are found by carrying each body through its
  // run of middle bytes (one addition: it lands on the byte after the run,
  // its final byte if it is whole), and their bytes filled from ESC to
  // there (one subtraction), the carries going from block to block. Of the
  // next block only its middle bytes are read ahead, for a sequence that
  // runs into it. No block waits for the last one's reading.
  Stream stream;
  for (;;) {
    if constexpr (Consumer::kColoursArePlain && requires { consumer.run(p, std::size_t{}, AnsiRun{}); }) {
      // Most of any art: text, colours, CR and LF; each block goes to the
      // consumer at once, colours that run into the next block half in it.
      if (stream.open == nullptr) {
        Stream s = stream;  // in registers while the blocks are plain
        while (end - p >= 2 * kBlock) {
          const art_scan::Masks m = masks<isa, utf8>(p);
          const uint64_t next_middle = middle<isa>(p + kBlock);
          const Sequences q(m, p[kBlock] == '[', s);
          const uint64_t controls = ~m.text & ~q.fill;
          if ((q.landings & ~m.sgr_end) | (m.escape & ~q.starts) | (controls & ~(m.carriage_return | m.line_feed))) {
            break;
          }
          const int tail = q.tail();
          const int close = Sequences::close(tail, next_middle);
          if (tail != kBlock && (close >= kBlock || p[kBlock + close] != 'm' || close >= tail)) break;
          if (!consumer.run(p, kBlock, AnsiRun{m.columns & ~q.fill, controls, m.carriage_return, m.line_feed})) break;
          q.carry(s);
          s.colours_run_on = tail != kBlock;
          p += kBlock;
        }
        stream = s;
      }
    }
    if (end - p < kBlock) break;
    const char* const exit = bulk_block<Consumer, isa, utf8>(p, end, consumer, stream, stopped);
    if (exit != nullptr) return exit;
    p += kBlock;
  }
  if (stream.open != nullptr) return stream.open;
  return p;
}

// One block of the bulk path, token by token. Returns nullptr when it read
// the whole block (a sequence that runs into the next one left for it), else
// where reading goes on a byte at a time (with `stopped`, where the consumer
// stopped).
template <class Consumer, art_scan::Isa isa, bool utf8>
[[gnu::noinline]] const char* AnsiTokenizer::bulk_block(const char* p, const char* const end, Consumer& consumer,
                                                        Stream& stream, bool& stopped) {
  using std::uint64_t;
  constexpr uint64_t kAll = ~uint64_t{0};
  constexpr int kBlock = art_scan::kBlock;
  const auto low = [](int n) { return n >= 64 ? kAll : (uint64_t{1} << n) - 1; };
  const art_scan::Masks m = masks<isa, utf8>(p);
  const bool have_next = end - p >= 2 * kBlock;
  const uint64_t next_middle = have_next ? middle<isa>(p + kBlock) : 0;
  const Sequences q(m, end - p > kBlock && p[kBlock] == '[', stream);
  q.carry(stream);
  const uint64_t starts = q.starts, landings = q.landings;

  int at = 0;
  if (stream.colours_run_on) {  // the rest of colours that went with the last block's text
    const int final = std::countr_zero(landings);
    consumer.text(p, static_cast<std::size_t>(final + 1), 0);
    at = final + 1;
    stream.colours_run_on = false;
  } else if (stream.open != nullptr) {
    deliver_csi(stream.open, stream.open_end, consumer);
    at = static_cast<int>(stream.open_end - p);
    stream.open = nullptr;
  }
  // Where the bulk path stops: an ESC that begins no CSI sequence, or a
  // sequence cut short (a control inside it, a byte of art, ESC).
  int stop = kBlock;
  if (const uint64_t lone = m.escape & ~starts & ~low(at)) stop = std::countr_zero(lone);
  if (const uint64_t bad = landings & ~m.final & ~low(at)) {
    stop = std::min(stop, 63 - std::countl_zero(starts & low(std::max(0, std::countr_zero(bad) - 1))));
  }
  // A sequence that runs into the next block: whole there (given there), or the stop.
  int tail = q.tail();
  if (tail < stop) {
    const char* close = nullptr;  // its final byte
    if (have_next) {
      const int c = Sequences::close(tail, next_middle);
      if (c < kBlock) close = p + kBlock + c;
    } else {
      const char* c = p + kBlock + (tail == 63 ? 1 : 0);
      while (c < end && static_cast<unsigned char>(*c) >= 0x20 && static_cast<unsigned char>(*c) <= 0x3f) ++c;
      if (c < end) close = c;
    }
    if (close == nullptr || static_cast<unsigned char>(*close) < 0x40 || static_cast<unsigned char>(*close) > 0x7e ||
        close + 1 - (p + tail) > static_cast<std::ptrdiff_t>(kMaxHeld)) {
      stop = tail;
    } else {
      stream.open = p + tail;
      stream.open_end = close + 1;
    }
  }
  if (tail >= stop) tail = kBlock;
  const int limit = std::min(stop, tail);
  uint64_t events = ~m.text & low(limit) & ~low(at);  // controls and ESC
  uint64_t columns = m.columns;
  if constexpr (Consumer::kColoursArePlain) {
    // Whole SGR sequences go with the text; cursor moves and the like are
    // tokens of their own.
    uint64_t colours = q.fill & low(limit);
    for (uint64_t rest = landings & m.final & ~m.sgr_end & low(limit) & ~low(at); rest; rest &= rest - 1) {
      const int final = std::countr_zero(rest);
      const int start = 63 - std::countl_zero(starts & low(final - 1));
      colours &= ~(low(final + 1) & ~low(start));
    }
    events &= ~colours;
    columns &= ~colours;
  }
  columns &= low(limit);
  if constexpr (requires { consumer.run(p, std::size_t{}, AnsiRun{}); }) {
    // The bytes up to the first ESC that begins no colours: text and
    // controls, which the consumer may take at once.
    const uint64_t escapes = events & m.escape;
    const int run_end = escapes ? std::countr_zero(escapes) : limit;
    if (run_end > at) {
      const uint64_t in_run = low(run_end) & ~low(at);
      if (consumer.run(p + at, static_cast<std::size_t>(run_end - at),
                       AnsiRun{(columns & in_run) >> at, (events & in_run) >> at, (m.carriage_return & in_run) >> at,
                               (m.line_feed & in_run) >> at})) {
        at = run_end;
      }
    }
  }
  for (;;) {
    const uint64_t ahead = at >= kBlock ? 0 : events & (kAll << at);
    const int e = ahead ? std::countr_zero(ahead) : limit;
    if (e > at) {
      const std::size_t n = static_cast<std::size_t>(e - at);
      const std::size_t taken = consumer.text(p + at, n, (columns >> at) & low(e - at));
      if (taken < n || stops(consumer)) {
        stopped = true;
        return p + at + taken;
      }
    }
    if (e >= limit) break;
    if (p[e] != kEsc) {
      consumer.control(p + e, false);
      at = e + 1;
      continue;
    }
    // A whole CSI sequence: every start below the limit lands well.
    const int final = std::countr_zero(landings & ~low(e + 2));
    // (Read byte by byte only when it has intermediates or a private marker after its first byte.)
    const uint64_t later_markers = e + 3 < kBlock ? m.marker >> (e + 3) : 0;
    deliver_csi(p + e, p + final + 1, consumer, ((m.intermediate >> (e + 2)) | later_markers) & low(final - e - 2));
    at = final + 1;
  }
  if (stop < kBlock) return p + stop;  // a byte at a time from there
  return nullptr;
}

template <art_scan::Isa isa>
[[gnu::always_inline]] inline std::uint64_t AnsiTokenizer::middle(const char* at) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(at);
  if constexpr (isa == art_scan::Isa::plain) return art_scan::middle_plain(bytes);
#ifdef LUMEN_ART_SCAN_X86
  if constexpr (isa == art_scan::Isa::sse2) return art_scan::middle_sse2(bytes);
  if constexpr (isa == art_scan::Isa::avx2) return art_scan::middle_avx2(bytes);
  if constexpr (isa == art_scan::Isa::avx512) return art_scan::middle_avx512(bytes);
#endif
}

template <art_scan::Isa isa, bool utf8>
[[gnu::always_inline]] inline art_scan::Masks AnsiTokenizer::masks(const char* at) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(at);
  if constexpr (isa == art_scan::Isa::plain) return art_scan::masks_plain(bytes, utf8);
#ifdef LUMEN_ART_SCAN_X86
  if constexpr (isa == art_scan::Isa::sse2) return art_scan::masks_sse2(bytes, utf8);
  if constexpr (isa == art_scan::Isa::avx2) return art_scan::masks_avx2(bytes, utf8);
  if constexpr (isa == art_scan::Isa::avx512) return art_scan::masks_avx512(bytes, utf8);
#endif
}

// A whole CSI sequence the bulk path found, from `from` to `to`;
// `intermediates` not 0 when a byte of its body is below 0x30, or a private
// marker stands after its first.
template <class Consumer>
[[gnu::always_inline]] inline void AnsiTokenizer::deliver_csi(const char* from, const char* to, Consumer& consumer,
                                                              std::uint64_t intermediates) {
  AnsiSequence s;
  s.kind = AnsiSequence::Kind::csi;
  s.final = static_cast<unsigned char>(to[-1]);
  s.bytes = std::string_view(from, static_cast<std::size_t>(to - from));
  s.end_in_piece = to;
  if (intermediates) {
    parse(s);
  } else {
    s.parameters = s.bytes.substr(2, s.bytes.size() - 3);
  }
  consumer.sequence(s);
}

// The bulk path for each width of compares and each character set: the
// consumer's calls inlined into each, compiled for that processor.
template <class Consumer>
const char* AnsiTokenizer::bulk_plain(const char* p, const char* end, Consumer& consumer, bool& stopped) {
  return utf8_ ? bulk_loop<Consumer, art_scan::Isa::plain, true>(p, end, consumer, stopped)
               : bulk_loop<Consumer, art_scan::Isa::plain, false>(p, end, consumer, stopped);
}
#ifdef LUMEN_ART_SCAN_X86
template <class Consumer>
const char* AnsiTokenizer::bulk_sse2(const char* p, const char* end, Consumer& consumer, bool& stopped) {
  return utf8_ ? bulk_loop<Consumer, art_scan::Isa::sse2, true>(p, end, consumer, stopped)
               : bulk_loop<Consumer, art_scan::Isa::sse2, false>(p, end, consumer, stopped);
}
template <class Consumer>
[[gnu::target("avx2,popcnt,bmi,bmi2")]] const char* AnsiTokenizer::bulk_avx2(const char* p, const char* end,
                                                                           Consumer& consumer, bool& stopped) {
  return utf8_ ? bulk_loop<Consumer, art_scan::Isa::avx2, true>(p, end, consumer, stopped)
               : bulk_loop<Consumer, art_scan::Isa::avx2, false>(p, end, consumer, stopped);
}
template <class Consumer>
[[gnu::target("avx512f,avx512bw,popcnt,bmi,bmi2")]] const char* AnsiTokenizer::bulk_avx512(const char* p, const char* end,
                                                                                         Consumer& consumer,
                                                                                         bool& stopped) {
  return utf8_ ? bulk_loop<Consumer, art_scan::Isa::avx512, true>(p, end, consumer, stopped)
               : bulk_loop<Consumer, art_scan::Isa::avx512, false>(p, end, consumer, stopped);
}
#endif

template <class Consumer>
const char* AnsiTokenizer::bulk(const char* p, const char* end, Consumer& consumer, bool& stopped) {
  switch (isa_) {
#ifdef LUMEN_ART_SCAN_X86
    case art_scan::Isa::avx512: return bulk_avx512(p, end, consumer, stopped);
    case art_scan::Isa::avx2: return bulk_avx2(p, end, consumer, stopped);
    case art_scan::Isa::sse2: return bulk_sse2(p, end, consumer, stopped);
#endif
    default: return bulk_plain(p, end, consumer, stopped);
  }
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
  if (taken < n || stops(consumer)) stopped = true;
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
    // In a sequence too long to hold, the part so far goes first, so that
    // the control comes at the same place however the art is split.
    if (state_ == State::too_long && (p > start_ || !held_.empty())) dispatch(kind_, AnsiSequence::End::part, p, 0, 0, consumer);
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
