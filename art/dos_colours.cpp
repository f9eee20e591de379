#include "art/dos_colours.h"

namespace lumen {

void DosColours::dos_at_resets(std::string_view parameters, std::string& out) {
  AnsiParameters list{parameters};
  bool first = true;
  const auto put = [&](std::string_view item) {
    if (!first) out += ';';
    out.append(item);
    first = false;
  };
  while (list.more) {
    const std::string_view item = list.next();
    const int value = ansi_number(item);
    if (value == 0) {
      put("0;37;40");  // the reset of a DOS terminal: light grey on black
    } else if (value == 39 || value == 49) {
      put(value == 39 ? "37" : "40");
    } else if ((value == 38 || value == 48) && list.more) {
      // 38;5;n and 38;2;r;g;b: their numbers are no colours of their own.
      put(item);
      const std::string_view kind = list.next();
      put(kind);
      const int count = ansi_number(kind) == 5 ? 1 : ansi_number(kind) == 2 ? 3 : 0;
      for (int k = 0; k < count && list.more; ++k) put(list.next());
    } else {
      put(item);
    }
  }
}

bool DosColours::dos(std::string_view parameters, std::string& out) {
  // One pass over the parameters: after a reset the colours a later item
  // does not set are the terminal's own, which the DOS ones replace at the
  // end; 39 and 49 become them in place.
  bool changed = false, need_fg = false, need_bg = false;
  const std::size_t start = out.size();
  const char* p = parameters.data();
  const char* const end = p + parameters.size();
  const char* from = p;  // the parameters from here on go out as they came
  int group = 0;          // numbers still to come of a 38;5;n or 38;2;r;g;b
  bool group_background = false;
  for (;;) {
    const char* q = p;
    int value = 0;
    bool digits = true;
    while (q < end && *q != ';') {
      if (*q < '0' || *q > '9') digits = false;
      value = value * 10 + (*q - '0');
      if (value > kLargestAnsiNumber) value = kLargestAnsiNumber;
      ++q;
    }
    if (group != 0) {
      // Only a colour with all its numbers is one (38 alone, 38;5 or 38;7 is none).
      if (group == -1) {
        group = value == 5 ? 1 : value == 2 ? 3 : 0;  // the kind of colour
      } else if (--group == 0) {
        (group_background ? need_bg : need_fg) = false;
      }
    } else if (digits) {
      if (value == 0) {
        need_fg = need_bg = true;
        if (q == p) {  // an empty parameter: a reset written out
          out.append(from, p);
          out += '0';
          from = q;
          changed = true;
        }
      } else if (value == 39 || value == 49) {
        out.append(from, p);
        out += value == 39 ? "37" : "40";
        from = q;
        changed = true;
        (value == 39 ? need_fg : need_bg) = false;
      } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
        need_fg = false;
      } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
        need_bg = false;
      } else if (value == 38 || value == 48) {
        group = -1;
        group_background = value == 48;
      }
    } else if (q - p > 3 && (std::string_view(p, 3) == "38:" || std::string_view(p, 3) == "48:")) {
      (p[0] == '3' ? need_fg : need_bg) = false;  // a colour of its own sub-parameters
    }
    if (q == end) break;
    p = q + 1;
  }
  if (!changed && !need_fg && !need_bg) {
    out.resize(start);
    return false;
  }
  if (group != 0 && (need_fg || need_bg)) {
    // The sequence ends inside a colour's numbers, where 37 and 40 put at
    // the end would be taken as those numbers: the DOS colours go in at
    // every reset instead.
    out.resize(start);
    dos_at_resets(parameters, out);
    return true;
  }
  out.append(from, end);
  if (need_fg) out += ";37";
  if (need_bg) out += ";40";
  return true;
}

void DosColours::sequence(const AnsiSequence& s) {
  rewritten_.clear();
  bool rewritten = false;
  if (s.sgr()) {
    rewritten_ = "\x1b[";
    rewritten = dos(s.parameters, rewritten_);
    rewritten_ += 'm';
  }
  if (rewritten || s.held) {
    if (run_ != nullptr) out_->append(run_, s.held ? piece_ : s.bytes.data());
    changed_ = true;
    if (rewritten) {
      out_->append(inside_);
      out_->append(rewritten_);
    } else {
      out_->append(s.bytes);
    }
    run_ = s.end_in_piece;
  }
  if (s.end != AnsiSequence::End::part) inside_.clear();
}

const char* DosColours::read_piece(std::string_view piece, std::string& out) {
  out_ = &out;
  piece_ = run_ = piece.data();
  changed_ = false;
  tokenizer_.read(piece, *this);
  out_ = nullptr;
  return piece.data() + piece.size() - tokenizer_.held_in_piece();
}

std::string_view DosColours::convert_piece(std::string_view piece, std::string& room) {
  room.clear();
  const char* const end = read_piece(piece, room);
  if (!changed_) return piece.substr(0, static_cast<std::size_t>(end - piece.data()));
  room.append(run_, end);
  return room;
}

void DosColours::convert(std::string_view piece, std::string& out) {
  const char* const end = read_piece(piece, out);
  out.append(run_, end);
}

void DosColours::finish(std::string& out) {
  out_ = &out;
  piece_ = run_ = nullptr;
  tokenizer_.finish(*this);
  out_ = nullptr;
}

}  // namespace lumen
