#include "art/ansi_tokenizer.h"

#include <algorithm>

namespace lumen {

int ansi_number(std::string_view parameter) {
  int value = 0;
  for (const char c : parameter) {
    if (c < '0' || c > '9') return -1;
    value = std::min(kLargestAnsiNumber, value * 10 + (c - '0'));
  }
  return value;
}

void AnsiTokenizer::parse(AnsiSequence& s) {
  std::string_view clean = s.bytes;
  if (s.controls) {
    clean_.clear();
    for (const char c : s.bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b != 0x7f) clean_ += c;
    }
    clean_.insert(clean_.begin(), '\x1b');  // ESC is below 0x20: put back what the filter took
    clean = clean_;
  }
  // ESC [ parameters intermediates final, or ESC intermediates final.
  std::string_view body = clean.substr(s.kind == AnsiSequence::Kind::csi ? 2 : 1);
  body.remove_suffix(1);
  std::size_t i = 0;
  bool marker_later = false;  // a private marker after the first parameter byte
  if (s.kind == AnsiSequence::Kind::csi) {
    while (i < body.size() && static_cast<unsigned char>(body[i]) >= 0x30) {
      if (i > 0 && static_cast<unsigned char>(body[i]) >= 0x3c) marker_later = true;
      ++i;
    }
    s.parameters = body.substr(0, i);
  }
  const std::size_t intermediates = i;
  while (i < body.size() && static_cast<unsigned char>(body[i]) < 0x30) ++i;
  s.intermediates = body.substr(intermediates, i - intermediates);
  s.malformed = i < body.size() || marker_later;
}

}  // namespace lumen
