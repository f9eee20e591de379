#include "art/art_fitter.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace lumen {
namespace {

// The numbers of a CSI sequence's first two parameters, 0 where one is left out.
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
      *slot = std::min(kLargestAnsiNumber, *slot * 10 + (c - '0'));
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

// The position of set bit number `n` (from 0) of x, which has more than n.
int select_bit(std::uint64_t x, int n) {
  const std::uint64_t totals = running_totals(x);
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

bool is_control(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7f;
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

ArtFitter::ArtFitter(int width, Charset charset) : tokenizer_(charset), width_(std::max(1, width)) {}

void ArtFitter::emit_run(const char* to) {
  if (run_ != nullptr && to != nullptr) out_->append(run_, to);
  changed_ = true;
}

void ArtFitter::resync(std::string& out) {
  if (beyond_) out += '\b';
  beyond_ = false;
}

// A run of text the art's terminal prints (colour sequences among it): the
// rows broken where it wraps.
inline std::size_t ArtFitter::text(const char* p, std::size_t n, std::uint64_t columns) {
  while (columns != 0) {
    const int count = __builtin_popcountll(columns);
    const int room = pending_ ? 0 : width_ - column_ + 1;
    if (count <= room) {
      if (count == room) {
        column_ = width_;
        pending_ = beyond_ = true;
      } else {
        column_ += count;
      }
      break;
    }
    // The art's terminal wraps before the character number `room` of the run.
    const int at = select_bit(columns, room);
    emit_run(p + at);
    out_->append("\r\n");
    run_ = p + at;
    column_ = 1;
    pending_ = beyond_ = false;
    columns &= ~std::uint64_t{0} << at;
  }
  return n;
}

// Text, colours, CR and LF, most of any art: the column counted at once
// where nothing wraps or needs a BS, else segment by segment. Other
// controls come a token at a time.
inline bool ArtFitter::run(const char* p, std::size_t n, const AnsiRun& m) {
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  if (m.controls & ~(m.carriage_return | m.line_feed)) return false;
  // Up to the first CR the row goes on; from the last CR a new row of fewer
  // than 64 columns, which cannot fill a row of 64 or more.
  const std::uint64_t first_cr = m.carriage_return & -m.carriage_return;
  const std::uint64_t before = first_cr ? first_cr - 1 : kAll;
  const int count = __builtin_popcountll(m.columns & before);
  const int room = pending_ ? 0 : width_ - column_ + 1;
  if (count < room && !(first_cr && width_ < art_scan::kBlock)) {
    if (first_cr) {
      const int last_cr = 63 - __builtin_clzll(m.carriage_return);
      column_ = 1 + __builtin_popcountll(last_cr == 63 ? 0 : m.columns >> (last_cr + 1));
      pending_ = beyond_ = false;
    } else {
      column_ += count;
      if (m.line_feed) pending_ = false;
    }
    return true;
  }
  // A row that wraps, or fills to the last column: the text between the
  // controls, and each control.
  std::uint64_t columns = m.columns, controls = m.controls;
  while (controls) {
    const int at = std::countr_zero(controls);
    const std::uint64_t below = (std::uint64_t{1} << at) - 1;
    text(p, n, columns & below);
    control(p + at, false);
    columns &= ~below;
    controls &= controls - 1;
  }
  text(p, n, columns);
  return true;
}

inline void ArtFitter::control(const char* p, bool inside) {
  const auto b = static_cast<unsigned char>(*p);
  if (b == '\r') {
    column_ = 1;
    pending_ = beyond_ = false;
    if (inside) inside_out_ += '\r';
    return;
  }
  const bool moves = b == '\b' || b == '\t' || b == '\n' || b == '\v' || b == '\f';
  if (!moves) {
    if (inside) inside_out_ += static_cast<char>(b);
    return;
  }
  if (!inside && !beyond_ && b != '\t') {  // LF, VT, FF, BS: they go out as they came
    if (b == '\b') column_ = std::max(1, column_ - 1);
    pending_ = false;
    return;
  }
  // What goes out for the control: a BS first where the wide terminal's
  // cursor stands beyond the art's, and a TAB that would pass the art's
  // last column as a move to it.
  std::string& out = inside ? inside_out_ : replacement_;
  if (!inside) replacement_.clear();
  const std::size_t start = out.size();
  const bool was_beyond = beyond_;
  resync(out);
  if (inside && was_beyond) inside_insertions_ += '\b';
  pending_ = false;
  bool rewritten = false;
  if (b == '\b') {
    column_ = std::max(1, column_ - 1);
  } else if (b == '\t') {
    const int stop = (column_ - 1) / 8 * 8 + 9;
    if (stop > width_) {
      if (column_ < width_) {
        out.append("\x1b[");
        append_number(out, width_ - column_);
        out += 'C';
      }
      column_ = width_;
      rewritten = true;
    } else {
      column_ = stop;
    }
  }
  if (!rewritten) out += static_cast<char>(b);
  if (inside) {
    inside_changed_ = inside_changed_ || was_beyond || rewritten;
    return;
  }
  if (!was_beyond && !rewritten) return;  // it goes out as it came
  emit_run(p);
  out_->append(out, start, std::string::npos);
  run_ = p + 1;
}

void ArtFitter::put(const AnsiSequence& s, std::string_view before, std::optional<std::string_view> replacement) {
  emit_run(s.held ? piece_ : s.bytes.data());
  if (replacement || inside_changed_) {
    out_->append(inside_out_);
    out_->append(before);
    if (replacement) {
      out_->append(*replacement);
    } else {  // as it came, without the controls inside, which went first
      for (const char c : s.bytes) {
        if (!is_control(c) || c == '\x1b') *out_ += c;
      }
    }
  } else {
    out_->append(before);
    out_->append(s.bytes);
  }
  run_ = s.end_in_piece;
}

// ESC and a final byte, without intermediates.
void ArtFitter::escape(const AnsiSequence& s) {
  std::string before;
  switch (s.final) {
    case '7':
      resync(before);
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
      resync(before);
      pending_ = false;
      break;
    default:
      break;
  }
  if (!before.empty() || s.held || inside_changed_) put(s, before, std::nullopt);
}

// A whole CSI sequence without private marker, intermediates or sub-parameters.
void ArtFitter::csi(const AnsiSequence& s) {
  const char final = static_cast<char>(s.final);
  const Numbers n = numbers(s.parameters);
  std::string before;
  std::optional<std::string_view> replacement;
  switch (final) {
    case 'A': case 'B': case 'd': case 'e':  // vertical: the column stays
    case 'D':
    case 'K': case 'J': case '@': case 'P': case 'X': case 'L': case 'M':
    case 's':
      if (final == 'J' && n.first == 2) {
        replacement_.assign("\x1b[");
        replacement_.append(s.parameters);
        replacement_.append("J\x1b[H");
        replacement = replacement_;
        column_ = 1;
        pending_ = beyond_ = false;
        break;
      }
      resync(before);
      if (final == 'D') column_ = std::max(1, column_ - std::max(1, n.first));
      if (final == 's') saved_column_ = column_;
      if (final == 'A' || final == 'B' || final == 'd' || final == 'e' || final == 'D') pending_ = false;
      break;
    case 'C': case 'a': {
      const int wanted = column_ + std::max(1, n.first);
      const int target = std::min(width_, wanted);
      pending_ = false;
      resync(before);
      if (target != wanted) {
        replacement_.clear();
        if (target > column_) {
          replacement_.append("\x1b[");
          append_number(replacement_, target - column_);
          replacement_ += final;
        } else if (after_cut_) {
          // Its ESC ended a sequence cut short, which went on as it came:
          // CAN ends it instead.
          replacement_ = '\x18';
        }
        replacement = replacement_;
      }
      column_ = target;
      break;
    }
    case 'G': case '`': case 'H': case 'f': {
      const bool position = final == 'H' || final == 'f';
      const int wanted = std::max(1, position ? n.second : n.first);
      column_ = std::min(width_, wanted);
      pending_ = beyond_ = false;
      if (wanted <= width_) break;
      replacement_.assign("\x1b[");
      if (position) {
        replacement_.append(s.parameters.substr(0, n.first_length));
        replacement_ += ';';
      }
      append_number(replacement_, width_);
      replacement_ += final;
      replacement = replacement_;
      break;
    }
    case 'E': case 'F': case 'r':  // next line, previous line, scrolling region (homes)
      column_ = 1;
      pending_ = beyond_ = false;
      break;
    case 'u':
      column_ = saved_column_;
      pending_ = beyond_ = false;
      break;
    default:
      break;
  }
  if (replacement || !before.empty() || s.held || inside_changed_) put(s, before, replacement);
}

void ArtFitter::sequence(const AnsiSequence& s) {
  using End = AnsiSequence::End;
  const bool in_parts = s.kind == AnsiSequence::Kind::string || s.end == End::part || s.end == End::last ||
                        (s.end == End::cut && in_parts_);
  if (in_parts) {
    // A string, or a sequence too long to hold, goes on as it comes, the
    // BS its controls need before each part.
    if (s.held || !inside_insertions_.empty()) {
      emit_run(s.held ? piece_ : s.bytes.data());
      out_->append(inside_insertions_);
      out_->append(s.bytes);
      run_ = s.end_in_piece;
    }
    inside_insertions_.clear();
    in_parts_ = s.end == End::part;
    if (in_parts_) return;
  } else if (s.end == End::whole && s.kind == AnsiSequence::Kind::csi && s.plain_csi() &&
             s.parameters.find(':') == std::string_view::npos) {
    if (s.final == 'm') {
      if (s.held || inside_changed_) put(s, {}, std::nullopt);
    } else {
      csi(s);
    }
  } else if (s.end == End::whole && s.kind == AnsiSequence::Kind::escape && s.intermediates.empty()) {
    escape(s);
  } else if (s.held || inside_changed_) {
    // Nothing the cursor does: as it came (the controls inside it first when
    // one of them is rewritten).
    put(s, {}, std::nullopt);
  }
  inside_out_.clear();
  inside_insertions_.clear();
  inside_changed_ = false;
  after_cut_ = s.end == End::cut && s.cut_by == 0x1b;
}

const char* ArtFitter::read_piece(std::string_view piece, std::string& out) {
  out_ = &out;
  piece_ = run_ = piece.data();
  changed_ = false;
  tokenizer_.read(piece, *this);
  out_ = nullptr;
  return piece.data() + piece.size() - tokenizer_.held_in_piece();
}

std::string_view ArtFitter::fit_piece(std::string_view piece, std::string& room) {
  room.clear();
  const char* const end = read_piece(piece, room);
  if (!changed_) return piece.substr(0, static_cast<std::size_t>(end - piece.data()));
  room.append(run_, end);
  return room;
}

void ArtFitter::fit(std::string_view piece, std::string& out) {
  const char* const end = read_piece(piece, out);
  out.append(run_, end);
}

void ArtFitter::finish(std::string& out) {
  out_ = &out;
  piece_ = run_ = nullptr;
  tokenizer_.finish(*this);
  out_ = nullptr;
}

}  // namespace lumen
