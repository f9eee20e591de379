#include "art/plain_text.h"

#include <algorithm>

namespace lumen {
namespace {

// The most blanks one cursor move gives: a row of the widest art.
constexpr int kMostBlanks = 255;

}  // namespace

void PlainText::Sink::control(const char* p, bool) {
  switch (*p) {
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
      out += *p;
      break;
    default:
      break;  // a bell, a shift, a cancel: nothing a plain terminal should do
  }
}

void PlainText::Sink::sequence(const AnsiSequence& s) {
  if (!s.plain_csi() || s.final != 'C') return;
  AnsiParameters parameters{s.parameters};
  const int count = ansi_number(parameters.next());
  if (count < 0) return;
  out.append(static_cast<std::size_t>(std::clamp(count, 1, kMostBlanks)), ' ');
}

void PlainText::convert(std::string_view bytes, std::string& out) {
  Sink sink{out};
  tokens_.read(bytes, sink);
}

void PlainText::finish(std::string& out) {
  Sink sink{out};
  tokens_.finish(sink);
}

}  // namespace lumen
