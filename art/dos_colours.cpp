#include "art/dos_colours.h"

namespace lumen {
namespace {

constexpr std::string_view kReset = "0;37;40";
// After SGR 38 or 48: the kind of colour comes next.
constexpr int kKindNext = -1;

}  // namespace

bool DosColours::rewrite(std::string_view parameters, std::string& sgr) {
  sgr.assign("\x1b[");
  bool changed = false;
  AnsiParameters each{parameters};
  int colour_numbers = 0;  // of an SGR 38 or 48 still to come
  for (bool first = true; each.more; first = false) {
    const std::string_view parameter = each.next();
    if (!first) sgr += ';';
    const int number = parameter.find(':') == std::string_view::npos ? ansi_number(parameter) : -2;
    if (number == -1) return false;  // not an SGR a terminal reads
    if (colour_numbers == kKindNext) {
      // 5;N: a palette colour; 2;R;G;B: a colour of its own; anything else
      // is a parameter of its own.
      colour_numbers = number == 5 ? 1 : number == 2 ? 3 : 0;
      if (colour_numbers > 0) {
        sgr += parameter;
        continue;
      }
    } else if (colour_numbers > 0) {
      --colour_numbers;
      sgr += parameter;
      continue;
    }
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
  sgr += 'm';
  return changed;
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
  tokens_.read(piece, *this);
  out.append(run_, piece.data() + piece.size() - tokens_.held_in_piece());
}

void DosColours::finish(std::string& out) {
  out_ = &out;
  run_ = nullptr;
  tokens_.finish(*this);
}

}  // namespace lumen
