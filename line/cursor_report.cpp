/*
 * Cuts a terminal's cursor report out of the bytes it sent and turns the column into a character
 * set. The search only proposes a slice; parse_cursor_report accepts it whole or not at all, so
 * other input stays in the buffer.
 */
#include "line/cursor_report.h"

namespace lumen {
namespace {

constexpr int kLargest = 65535;

// Digits from `at` up to the byte `end`, as a number from 1 to kLargest.
std::optional<int> number(std::string_view text, std::size_t& at, char end) {
  int value = 0;
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    // Checked after each digit, so value never passes 655359 and a long run cannot overflow int.
    if (value > kLargest) return std::nullopt;
    ++at;
  }
  if (at == start || at >= text.size() || text[at] != end || value < 1) return std::nullopt;
  ++at;
  return value;
}

}  // namespace

std::optional<CursorPosition> parse_cursor_report(std::string_view sequence) {
  if (!sequence.starts_with("\x1b[")) return std::nullopt;
  std::size_t at = 2;
  const auto row = number(sequence, at, ';');
  if (!row) return std::nullopt;
  const auto column = number(sequence, at, 'R');
  if (!column || at != sequence.size()) return std::nullopt;
  return CursorPosition{*row, *column};
}

std::optional<CursorPosition> take_cursor_report(std::string& bytes, std::size_t from) {
  for (std::size_t at = bytes.find("\x1b[", from); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    // With ESC [ A ESC [ 1;2R the first slice runs to the R and fails to parse; the search resumes
    // at the second ESC and finds column 2.
    const std::size_t end = std::string_view(bytes).substr(0, at + kLongestCursorReport).find('R', at);
    if (end == std::string::npos) continue;
    if (auto report = parse_cursor_report(std::string_view(bytes).substr(at, end + 1 - at))) {
      bytes.erase(at, end + 1 - at);
      return report;
    }
  }
  return std::nullopt;
}

Charset charset_from_probe(std::optional<CursorPosition> report) {
  return report && report->column == 2 ? Charset::utf8 : Charset::cp437;
}

}  // namespace lumen
