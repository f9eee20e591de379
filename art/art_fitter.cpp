#include "art/art_fitter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "art/art_scan.h"

namespace lumen {
namespace {

constexpr unsigned char kEscape = 0x1b, kCancel = 0x18, kSubstitute = 0x1a;

// How the ground state takes each byte.
enum Class : unsigned char {
  kPrint,         // takes a column
  kContinuation,  // continues a UTF-8 character
  kReturn,        // CR
  kMove,          // BS, TAB, LF, VT, FF
  kInert,         // other controls and DEL: the terminal does not move
  kEsc,
};

struct Classes {
  std::array<unsigned char, 256> cp437{}, utf8{};
  Classes() {
    for (int b = 0; b < 256; ++b) {
      unsigned char k = kPrint;
      if (b < 0x20 || b == 0x7f) k = kInert;
      if (b == '\b' || b == '\t' || b == '\n' || b == '\v' || b == '\f') k = kMove;
      if (b == '\r') k = kReturn;
      if (b == kEscape) k = kEsc;
      cp437[b] = k;
      utf8[b] = b >= 0x80 && b < 0xc0 ? static_cast<unsigned char>(kContinuation) : k;
    }
  }
};

const Classes& classes() {
  static const Classes table;
  return table;
}

constexpr int kLargestNumber = 65535;

// The numbers of a CSI sequence's parameters, 0 where one is left out.
struct Numbers {
  int first = 0, second = 0;
  std::size_t first_length = 0;  // bytes of the first parameter as written
};

Numbers numbers(std::string_view parameters) {
  Numbers n;
  int* slot = &n.first;
  int index = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == ';') {
      if (index == 0) n.first_length = i;
      if (++index == 2) break;
      slot = &n.second;
    } else if (c >= '0' && c <= '9') {
      *slot = std::min(kLargestNumber, *slot * 10 + (c - '0'));
    }
  }
  if (index == 0) n.first_length = parameters.size();
  return n;
}

// Byte k of the result holds the number of bits set in bytes 0 to k of x;
// the top byte the number in all of x.
std::uint64_t running_totals(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return x * 0x0101010101010101u;
}

// The position of set bit number `n` (from 0) of x, which has more than n;
// `totals` is running_totals(x).
int select_bit(std::uint64_t x, std::uint64_t totals, int n) {
  // The bytes whose running total is above n: none borrows, totals are at most 64.
  const std::uint64_t n_plus_1 = static_cast<std::uint64_t>(n + 1) * 0x0101010101010101u;
  const std::uint64_t above = ((totals | 0x8080808080808080u) - n_plus_1) & 0x8080808080808080u;
  const int byte = std::countr_zero(above) / 8;
  int seen = byte == 0 ? 0 : static_cast<int>(totals >> (8 * (byte - 1)) & 0xff);
  unsigned bits = static_cast<unsigned>(x >> (8 * byte) & 0xff);
  for (; seen < n; ++seen) bits &= bits - 1;
  return 8 * byte + std::countr_zero(bits);
}

void append_number(std::string& out, int value) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

}  // namespace

std::optional<int> fitting_width(unsigned sauce_width, int terminal_columns) {
  if (terminal_columns <= 0) return std::nullopt;
  const int width = sauce_width > static_cast<unsigned>(kArtColumns) &&
                            sauce_width <= static_cast<unsigned>(terminal_columns)
                        ? static_cast<int>(sauce_width)
                        : kArtColumns;
  if (terminal_columns <= width) return std::nullopt;
  return width;
}

ArtFitter::ArtFitter(int width, Encoding encoding)
    : width_(std::max(1, width)),
      utf8_(encoding == Encoding::utf8),
      classes_(encoding == Encoding::utf8 ? classes().utf8.data() : classes().cp437.data()) {}

// The ground state, 64 bytes at a time while that many are left: counts the
// characters between colour sequences, breaks the rows among them and takes
// CR, and LF, VT, FF and BS where they go out as they came. Stops at any
// other control, and at an ESC that begins no colour sequence. Returns
// where it stopped; from `run` to there has gone through unchanged, not yet
// appended.
const char* ArtFitter::bulk(const char* p, const char* const end, const char*& run, std::string& out) {
  using std::uint64_t;
  constexpr uint64_t kAll = ~uint64_t{0};
  while (end - p >= art_scan::kBlock) {
    const art_scan::Masks m = art_scan::masks(reinterpret_cast<const unsigned char*>(p), utf8_);
    // Colour sequences ESC [ (0x20-0x3F)* m, found by carrying each start
    // through the run of middle bytes after it: each lands on its final byte.
    const uint64_t starts = m.escape & (m.bracket >> 1) & (kAll >> 2);
    const uint64_t sum = m.middle + (starts << 2);
    const uint64_t finals = sum & ~m.middle;
    // The bytes of each sequence, ESC to final; one not ended within the 64
    // bytes takes every bit from its ESC up.
    const uint64_t sequences = (finals << 1) - starts;
    const uint64_t characters = m.printing & ~sequences;

    // What is not taken here: the controls, an ESC that begins no sequence,
    // a sequence with another final byte, and one not ended here (perhaps
    // whole in the next 64 bytes).
    uint64_t unfinished = m.escape & ~starts & (kAll << 62);
    if (sum < m.middle) unfinished |= uint64_t{1} << (63 - std::countl_zero(starts));
    uint64_t stops = m.control | (m.escape & ~starts) | unfinished;
    if (const uint64_t other = finals & ~m.sgr_end) {
      stops |= uint64_t{1} << (63 - std::countl_zero(starts & ((other & -other) - 1)));
    }

    uint64_t ahead = kAll;  // the bits not yet taken
    while (true) {
      const uint64_t stops_ahead = stops & ahead;
      const int stop = stops_ahead ? std::countr_zero(stops_ahead) : art_scan::kBlock;
      const uint64_t run_characters = characters & ahead & (stops_ahead ? (stops_ahead & -stops_ahead) - 1 : kAll);
      const uint64_t totals = running_totals(run_characters);
      const int count = static_cast<int>(totals >> 56);
      const int room = pending_ ? 0 : width_ - column_ + 1;
      if (count > room) {  // the art's terminal wraps before character `room` of the run
        const char* const wrap = p + select_bit(run_characters, totals, room);
        out.append(run, wrap);
        out.append("\r\n");
        run = wrap;
        ahead = kAll << (wrap - p);
        column_ = 1;
        pending_ = beyond_ = false;
        continue;
      }
      if (count == room && count > 0) {
        column_ = width_;
        pending_ = beyond_ = true;
      } else {
        column_ += count;
      }
      if (stop == art_scan::kBlock) {
        p += art_scan::kBlock;
        break;
      }
      const char c = p[stop];
      if (c == '\r') {
        column_ = 1;
        pending_ = beyond_ = false;
      } else if (c != kEscape && c != '\t' && !beyond_) {  // LF, VT, FF, BS: they go out as they came
        if (c == '\b') column_ = std::max(1, column_ - 1);
        pending_ = false;
      } else if ((unfinished >> stop & 1) && stop > 0) {
        p += stop;
        break;
      } else {
        return p + stop;
      }
      ahead = stop == art_scan::kBlock - 1 ? 0 : kAll << (stop + 1);
    }
  }
  return p;
}

void ArtFitter::resync(std::string& out) {
  if (beyond_) out += '\b';
  beyond_ = false;
}

// A sequence ESC [ parameters final, whole. Returns false when it goes out
// as it came with nothing before it; otherwise it appends the bytes from
// `run` to `run_end` (what came before it and has not gone out yet), then
// what it becomes, and returns true.
bool ArtFitter::csi(std::string_view sequence, std::string& out, const char* run, const char* run_end) {
  const char final = sequence.back();
  if (final == 'm') return false;  // colours, most of any art
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  if (!parameters.empty() && static_cast<unsigned char>(parameters[0]) >= 0x3c) return false;  // private
  for (const char c : parameters) {
    if (static_cast<unsigned char>(c) < 0x30 || c == ':') return false;  // intermediates, sub-parameters
  }
  auto begin = [&] {
    if (run) out.append(run, run_end);
  };
  const Numbers n = numbers(parameters);
  switch (final) {
    case 'A': case 'B': case 'd': case 'e':  // vertical: the column stays
    case 'D':
    case 'K': case 'J': case '@': case 'P': case 'X': case 'L': case 'M':
    case 's': {
      const bool moved = beyond_;
      if (final == 'J' && n.first == 2) {
        begin();
        out.append(sequence);
        out.append("\x1b[H");
        column_ = 1;
        pending_ = beyond_ = false;
        return true;
      }
      if (moved) begin();
      resync(out);
      if (final == 'D') column_ = std::max(1, column_ - std::max(1, n.first));
      if (final == 's') saved_column_ = column_;
      if (final == 'A' || final == 'B' || final == 'd' || final == 'e' || final == 'D') pending_ = false;
      if (!moved) return false;
      out.append(sequence);
      return true;
    }
    case 'C': case 'a': {
      const int wanted = column_ + std::max(1, n.first);
      const int target = std::min(width_, wanted);
      const bool same = target == wanted && !beyond_;
      pending_ = false;
      if (same) {
        column_ = target;
        return false;
      }
      begin();
      resync(out);
      if (target == wanted) {
        out.append(sequence);
      } else if (target > column_) {
        out.append("\x1b[");
        append_number(out, target - column_);
        out += final;
      }
      column_ = target;
      return true;
    }
    case 'G': case '`': case 'H': case 'f': {
      const bool position = final == 'H' || final == 'f';
      const int wanted = std::max(1, position ? n.second : n.first);
      column_ = std::min(width_, wanted);
      pending_ = beyond_ = false;
      if (wanted <= width_) return false;
      begin();
      out.append("\x1b[");
      if (position) {
        out.append(parameters.substr(0, n.first_length));
        out += ';';
      }
      append_number(out, width_);
      out += final;
      return true;
    }
    case 'E': case 'F': case 'r':  // next line, previous line, scrolling region (homes)
      column_ = 1;
      pending_ = beyond_ = false;
      return false;
    case 'u':
      column_ = saved_column_;
      pending_ = beyond_ = false;
      return false;
    default:
      return false;
  }
}

void ArtFitter::control(unsigned char byte, std::string& out) {
  resync(out);
  pending_ = false;
  if (byte == '\b') {
    column_ = std::max(1, column_ - 1);
  } else if (byte == '\t') {
    const int stop = (column_ - 1) / 8 * 8 + 9;
    if (stop > width_) {
      if (column_ < width_) {
        out.append("\x1b[");
        append_number(out, width_ - column_);
        out += 'C';
      }
      column_ = width_;
      return;
    }
    column_ = stop;
  }
  out += static_cast<char>(byte);
}

// ESC and one byte from 0x30 to 0x7E.
void ArtFitter::escape_final(unsigned char byte, std::string& out) {
  switch (byte) {
    case '7':
      resync(out);
      saved_column_ = column_;
      break;
    case '8':
      column_ = saved_column_;
      pending_ = beyond_ = false;
      break;
    case 'c':  // reset
      column_ = saved_column_ = 1;
      pending_ = beyond_ = false;
      break;
    case 'E':  // next line
      column_ = 1;
      pending_ = beyond_ = false;
      break;
    case 'D': case 'M':  // index, reverse index
      resync(out);
      pending_ = false;
      break;
    default:
      break;
  }
  out.append(held_);
  out += static_cast<char>(byte);
  held_.clear();
}

void ArtFitter::fit(std::string_view piece, std::string& out) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  const char* run = p;  // from here to p: gone through unchanged, not yet appended
  const unsigned char* const kind = classes_;
  while (p < end) {
    if (state_ == State::ground) {
      p = bulk(p, end, run, out);
      if (p == end) break;
      const auto b = static_cast<unsigned char>(*p);
      switch (kind[b]) {
        case kPrint: {
          if (pending_) {
            out.append(run, p);
            out.append("\r\n");
            run = p;
            column_ = 1;
            pending_ = beyond_ = false;
          }
          // A run of characters up to the one printed at the last column.
          const std::ptrdiff_t room = width_ - column_ + 1;
          const char* const stop = end - p > room ? p + room : end;
          const char* q = p + 1;
          while (q < stop && kind[static_cast<unsigned char>(*q)] == kPrint) ++q;
          const int taken = static_cast<int>(q - p);
          if (taken == room) {
            column_ = width_;
            pending_ = beyond_ = true;
          } else {
            column_ += taken;
          }
          p = q;
          continue;
        }
        case kContinuation:
        case kInert:
          ++p;
          continue;
        case kReturn:
          column_ = 1;
          pending_ = beyond_ = false;
          ++p;
          continue;
        case kMove:
          if (!beyond_ && b != '\t') {  // goes out as it came
            if (b == '\b') column_ = std::max(1, column_ - 1);
            pending_ = false;
            ++p;
            continue;
          }
          out.append(run, p);
          control(b, out);
          run = ++p;
          continue;
        default: {  // ESC: a whole CSI sequence in this piece is taken at once
          if (end - p >= 3 && p[1] == '[') {
            const char* q = p + 2;
            while (q < end && static_cast<unsigned char>(*q) >= 0x20 && static_cast<unsigned char>(*q) <= 0x3f) ++q;
            if (q < end && *q >= 0x40 && *q <= 0x7e &&
                static_cast<std::size_t>(q + 1 - p) <= kMaxHeldSequence) {
              if (csi(std::string_view(p, static_cast<std::size_t>(q + 1 - p)), out, run, p)) run = q + 1;
              p = q + 1;
              continue;
            }
          }
          out.append(run, p);
          held_.assign(1, '\x1b');
          state_ = State::escape;
          run = ++p;
          continue;
        }
      }
    }

    // Inside a sequence, a byte at a time; `run` is always empty here.
    const auto b = static_cast<unsigned char>(*p);
    const bool c0 = b < 0x20 && b != kEscape && b != kCancel && b != kSubstitute;
    const bool in_string = state_ == State::string || state_ == State::string_escape;
    if (b >= 0x80 && !in_string) {  // no part of a sequence: ends it, and is taken in the ground state
      out.append(held_);
      held_.clear();
      state_ = State::ground;
      run = p;
      continue;
    }
    ++p;
    run = p;
    if (b == kCancel || b == kSubstitute) {
      out.append(held_);
      held_.clear();
      out += static_cast<char>(b);
      state_ = State::ground;
      continue;
    }
    switch (state_) {
      case State::escape:
        if (b == '[') {
          held_ += '[';
          state_ = State::csi;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
          out.append(held_);
          held_.clear();
          out += static_cast<char>(b);
          state_ = State::string;
        } else if (b == kEscape) {
          out.append(held_);  // a lone ESC; the new one is held
        } else if (b == 0x7f) {
          held_ += static_cast<char>(b);
        } else if (b >= 0x30) {
          escape_final(b, out);
          state_ = State::ground;
        } else {  // an intermediate byte, or a control that ends the interpretation
          out.append(held_);
          held_.clear();
          if (c0 && kind[b] == kMove) {
            control(b, out);
          } else {
            out += static_cast<char>(b);
            if (b == '\r') column_ = 1, pending_ = beyond_ = false;
          }
          state_ = State::escape_intermediate;
        }
        break;
      case State::csi:
        if (b >= 0x40 && b <= 0x7e) {
          held_ += static_cast<char>(b);
          state_ = State::ground;
          if (!csi(held_, out, nullptr, nullptr)) out.append(held_);
          held_.clear();
        } else if (b == kEscape) {
          out.append(held_);
          held_.assign(1, '\x1b');
          state_ = State::escape;
        } else if (c0) {
          out.append(held_);
          held_.clear();
          if (b == '\r') {
            out += '\r';
            column_ = 1;
            pending_ = beyond_ = false;
          } else if (kind[b] == kMove) {
            control(b, out);
          } else {
            out += static_cast<char>(b);
          }
          state_ = State::csi_given_up;
        } else {
          held_ += static_cast<char>(b);
          if (held_.size() >= kMaxHeldSequence) {
            out.append(held_);
            held_.clear();
            state_ = State::csi_given_up;
          }
        }
        break;
      case State::csi_given_up:
      case State::escape_intermediate:
        if (b == kEscape) {
          held_.assign(1, '\x1b');
          state_ = State::escape;
          break;
        }
        if (c0 && kind[b] == kMove) {
          control(b, out);
          break;
        }
        out += static_cast<char>(b);
        if (b == '\r') column_ = 1, pending_ = beyond_ = false;
        if (!c0 && b != 0x7f && b >= (state_ == State::csi_given_up ? 0x40 : 0x30)) state_ = State::ground;
        break;
      case State::string:
        out += static_cast<char>(b);
        if (b == 0x07) state_ = State::ground;
        if (b == kEscape) state_ = State::string_escape;
        break;
      case State::string_escape:
        if (b == '\\') {
          out += '\\';
          state_ = State::ground;
        } else {  // ESC and this byte begin a sequence; the ESC went out already
          held_.clear();
          state_ = State::escape;
          --p;
          run = p;
        }
        break;
      case State::ground:
        break;
    }
  }
  out.append(run, p);
}

void ArtFitter::finish(std::string& out) {
  out.append(held_);
  held_.clear();
  state_ = State::ground;
}

}  // namespace lumen
