#include "art/dos_colours.h"

namespace lumen {

bool DosColours::dos(std::string_view parameters, std::string& out) {
  bool changed = false;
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
      changed = true;
    } else if (value == 39 || value == 49) {
      put(value == 39 ? "37" : "40");
      changed = true;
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
  return changed;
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
