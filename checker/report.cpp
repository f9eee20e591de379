#include "checker/report.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "art/cp437.h"
#include "platform/options.h"

namespace lumen::check {
namespace {

// Names and texts come from the board's files: a control byte in them must
// never reach the terminal as such (an escape sequence in a SAUCE title
// would be obeyed), so it is written in caret notation, as cat -v does.
// Texts of the board's files are CP437.
std::string printable(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7f) {
      out += '^';
      out += static_cast<char>(b ^ 0x40);
    } else if (b < 0x80) {
      out += ch;
    } else if (utf8) {
      append_utf8(out, cp437_to_unicode(b));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "<%02X>", b);
      out += hex;
    }
  }
  return out;
}

std::string counted(int n, std::string_view what) {
  if (n == 0) return "no " + std::string(what) + "s";
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

}  // namespace

void Report::line(Finding::Level level, std::string_view file, std::string_view text) {
  findings_.push_back({level, std::string(file), std::string(text)});
  std::string out = level == Finding::Level::error     ? "error"
                    : level == Finding::Level::warning ? "warning"
                                                       : "note";
  out += ": ";
  out += file;
  out += ": ";
  out += text;
  out = printable(out, utf8_);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), out_);
}

void Report::error(std::string_view file, std::string_view text, int count) {
  errors_ += count;
  line(Finding::Level::error, file, text);
}

void Report::warning(std::string_view file, std::string_view text, int count) {
  warnings_ += count;
  line(Finding::Level::warning, file, text);
}

void Report::note(std::string_view file, std::string_view text) { line(Finding::Level::note, file, text); }

void Report::summary(std::string_view board) const {
  const std::string out = "LUMCHECK: " + printable_text(board) + ": " + counted(errors_, "error") + ", " +
                          counted(warnings_, "warning") + "\n";
  std::fwrite(out.data(), 1, out.size(), out_);
  std::fflush(out_);
}

std::string quoted(std::string_view value) {
  std::string text;
  text.reserve(value.size() + 2);
  text += '"';
  text += value;
  text += '"';
  return text;
}

}  // namespace lumen::check
