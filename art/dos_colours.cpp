#include "art/dos_colours.h"

#include <algorithm>
#include <cstring>

namespace lumen {
namespace {

constexpr std::string_view kReset = "0;37;40";
// After SGR 38 or 48: the kind of colour comes next.
constexpr int kKindNext = -1;

}  // namespace

bool DosColours::rewrite(std::string_view parameters, std::string& sgr) {
  sgr.assign("\x1b[", 2);
  bool changed = false;
  int colour_numbers = 0;  // of an SGR 38 or 48 still to come; kKindNext: its kind
  const char* p = parameters.data();
  const char* const end = p + parameters.size();
  for (bool first = true;; first = false) {
    const char* q = p;
    while (q < end && *q != ';') ++q;
    const std::string_view parameter(p, static_cast<std::size_t>(q - p));
    if (!first) sgr += ';';
    // The parameter's number, 0 for an empty one; -2 for a colon form, -1
    // for anything but digits.
    int number = 0;
    for (const char c : parameter) {
      if (c == ':') {
        number = -2;
        break;
      }
      if (c < '0' || c > '9') return false;  // not an SGR a terminal reads
      if (number < 1000) number = number * 10 + (c - '0');
    }
    bool kept = true;
    if (colour_numbers == kKindNext) {
      // 5;N: a palette colour; 2;R;G;B: a colour of its own; anything else
      // is a parameter of its own.
      colour_numbers = number == 5 ? 1 : number == 2 ? 3 : 0;
      kept = colour_numbers == 0;
      if (!kept) sgr += parameter;
    } else if (colour_numbers > 0) {
      --colour_numbers;
      sgr += parameter;
      kept = false;
    }
    if (kept) {
      if (number == 0) {
        sgr += kReset;
        changed = true;
      } else if (number == 39) {
        sgr += "37";
        changed = true;
      } else if (number == 49) {
        sgr += "40";
        changed = true;
      } else {
        if (number == 38 || number == 48) colour_numbers = kKindNext;
        sgr += parameter;
      }
    }
    if (q == end) break;
    p = q + 1;
  }
  sgr += 'm';
  return changed;
}

DosColours::Shape DosColours::shape_of(std::string_view parameters) {
  // A parameter that is empty or begins with 0, or holds 9 (39, 49) or a
  // colon, needs the whole rewrite (the bytes are digits, ';' and ':').
  bool first_is_reset = parameters.size() >= 2 && parameters[0] == '0' && parameters[1] == ';';
  std::size_t at = first_is_reset ? 2 : 0;
  bool start = true;  // at the start of a parameter
  if (at == parameters.size()) return Shape::other;
  for (; at < parameters.size(); ++at) {
    const char c = parameters[at];
    if (c == ';') {
      if (start) return Shape::other;  // an empty parameter
      start = true;
      continue;
    }
    if (c == ':') return Shape::other;
    if (c == '9' || (start && c == '0')) return Shape::other;
    start = false;
  }
  if (start) return Shape::other;  // ends in ';'
  return first_is_reset ? Shape::reset_first : Shape::as_it_is;
}

std::size_t DosColours::text(const char* p, std::size_t n, std::uint64_t) {
  const char* const end = p + n;
  if (end <= run_) return n;  // the rest of an SGR rewritten already
  const char* from = std::max(p, run_);
  while (from < end) {
    const auto* esc = static_cast<const char*>(std::memchr(from, 0x1b, static_cast<std::size_t>(end - from)));
    if (esc == nullptr) break;
    const char* final = esc + 2;  // ESC [ parameters m, whole within the piece
    while (final < piece_end_ && *final != 'm') ++final;
    if (final >= piece_end_) break;
    const std::string_view parameters(esc + 2, static_cast<std::size_t>(final - (esc + 2)));
    // Only parameter bytes of an SGR a terminal reads: a private marker or
    // an intermediate makes another sequence (or one a terminal ignores).
    const bool plain = parameters.find_first_not_of("0123456789;:") == std::string_view::npos;
    const Shape shape = plain ? shape_of(parameters) : Shape::as_it_is;
    if (shape == Shape::as_it_is) {
      from = final + 1;
      continue;
    }
    if (shape == Shape::reset_first) {
      // The common case, 0;... with no other reset or default colour: only
      // the reset is rewritten.
      out_->append(run_, esc);
      out_->append("\x1b[0;37;40");
      out_->append(esc + 3, final + 1);
      run_ = final + 1;
    } else if (shape == Shape::other && rewrite(parameters, sgr_)) {
      out_->append(run_, esc);
      out_->append(sgr_);
      run_ = final + 1;
    }
    from = final + 1;
  }
  return n;
}

void DosColours::sequence(const AnsiSequence& s) {
  const bool rewritten = s.sgr() && !s.controls && rewrite(s.parameters, sgr_);
  if (s.held) {
    // It began in an earlier piece, which held it back: all of it is here.
    out_->append(rewritten ? std::string_view(sgr_) : s.bytes);
    run_ = s.end_in_piece;
    return;
  }
  if (!rewritten) return;
  const char* const start = s.end_in_piece - s.bytes.size();
  out_->append(run_, start);
  out_->append(sgr_);
  run_ = s.end_in_piece;
}

void DosColours::convert(std::string_view piece, std::string& out) {
  out_ = &out;
  run_ = piece.data();
  piece_end_ = piece.data() + piece.size();
  tokens_.read(piece, *this);
  out.append(run_, piece.data() + piece.size() - tokens_.held_in_piece());
}

void DosColours::finish(std::string& out) {
  out_ = &out;
  run_ = nullptr;
  tokens_.finish(*this);
}

}  // namespace lumen
