/*
 * Picks a terminal's replies out of the bytes it sent and turns them into values. Both take_
 * functions for attributes cut a candidate from an ESC [ to the next 'c', let answer_numbers check
 * it and erase it only if it parses, so typing around it stays. take_probe_answers works on a
 * buffer that grows between calls; ProbeAnswers carries what was found, and probe_answered tells
 * when nothing more is due.
 */
#include "line/terminal_answers.h"

#include <algorithm>
#include <array>

namespace lumen {
namespace {

constexpr std::size_t kMaxParameters = 16;
constexpr int kLargestParameter = 99999;
// ESC [ = and 16 numbers of 5 digits with their separators, and 'c'.
constexpr std::size_t kLongestAnswer = 3 + kMaxParameters * 6 + 1;

constexpr std::array<int, 5> kCterm = {67, 84, 101, 114, 109};

// Rows or columns at which the size probe's report says the cursor was not stopped.
constexpr int kUnbounded = 999;

// The numbers of an answer ESC [ marker numbers c, up to five digits each
// and 16 at most, 0 for an empty one; none for anything else.
std::optional<std::vector<int>> answer_numbers(std::string_view sequence, char marker) {
  if (sequence.size() < 4 || !sequence.starts_with("\x1b[") || sequence.back() != 'c') return std::nullopt;
  if (sequence[2] != marker) return std::nullopt;
  std::vector<int> numbers;
  const std::string_view body = sequence.substr(3, sequence.size() - 4);
  std::size_t at = 0;
  while (true) {
    int value = 0;
    std::size_t digits = 0;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') {
      // Refusing a sixth digit here keeps value within 99999, so the multiplication cannot
      // overflow an int.
      if (++digits > 5) return std::nullopt;
      value = value * 10 + (body[at++] - '0');
    }
    if (numbers.size() == kMaxParameters || value > kLargestParameter) return std::nullopt;
    // An empty field counts as 0: a body of 1;;3 gives 1, 0, 3, and an empty body gives a single
    // 0.
    numbers.push_back(value);
    if (at == body.size()) break;
    if (body[at] != ';') return std::nullopt;
    ++at;
  }
  return numbers;
}

}  // namespace

std::optional<DeviceAttributes> parse_device_attributes(std::string_view sequence) {
  const char marker = sequence.size() > 2 ? sequence[2] : 0;
  if (marker != '?' && marker != '=') return std::nullopt;
  auto numbers = answer_numbers(sequence, marker);
  if (!numbers) return std::nullopt;
  DeviceAttributes answer;
  answer.parameters = std::move(*numbers);
  const auto& p = answer.parameters;
  if (marker == '?') {
    answer.kind = TerminalKind::vt;
  } else if (p.size() >= kCterm.size() && std::equal(kCterm.begin(), kCterm.end(), p.begin())) {
    answer.kind = TerminalKind::cterm;
    // With 67;84;101;114;109;1;332 the major is 1 and the minor 332; a number not sent leaves its
    // 0.
    if (p.size() > 5) answer.cterm_major = p[5];
    if (p.size() > 6) answer.cterm_minor = p[6];
  } else {
    answer.kind = TerminalKind::other;
  }
  return answer;
}

std::optional<DeviceAttributes> take_device_attributes(std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find('c', at);
    // The answer may still be on its way, so bytes stays untouched for the next call; a later ESC
    // [ would find no 'c' either.
    if (end == std::string::npos) return std::nullopt;
    if (end - at >= kLongestAnswer) continue;
    // In ESC [ A ESC [ ? 1 c the first candidate runs to the 'c' and fails on its marker; the
    // search then goes on at the second ESC [.
    if (auto answer = parse_device_attributes(std::string_view(bytes).substr(at, end + 1 - at))) {
      bytes.erase(at, end + 1 - at);
      return answer;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<int>> take_cterm_attributes(std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b[<"); at != std::string::npos; at = bytes.find("\x1b[<", at + 1)) {
    const std::size_t end = bytes.find('c', at);
    if (end == std::string::npos) return std::nullopt;
    if (end - at >= kLongestAnswer) continue;
    if (auto numbers = answer_numbers(std::string_view(bytes).substr(at, end + 1 - at), '<')) {
      bytes.erase(at, end + 1 - at);
      return numbers;
    }
  }
  return std::nullopt;
}

std::optional<TerminalSize> size_from_report(CursorPosition report) {
  if (report.row < 1 || report.column < 1 || report.row >= kUnbounded || report.column >= kUnbounded) {
    return std::nullopt;
  }
  return TerminalSize{report.column, report.row};
}

void take_probe_answers(std::string& bytes, bool size_asked, ProbeAnswers& answers) {
  if (!answers.charset_report) answers.charset_report = take_cursor_report(bytes);
  // Skipped until the first report is in, which must not be taken for the size; one call can take
  // both.
  if (answers.charset_report && size_asked && !answers.size_reported) {
    if (const auto report = take_cursor_report(bytes)) {
      // Set even when the report gives no size, or probe_answered would wait for another.
      answers.size_reported = true;
      answers.size = size_from_report(*report);
    }
  }
  if (!answers.attributes) answers.attributes = take_device_attributes(bytes);
}

bool probe_answered(const ProbeAnswers& answers, bool size_asked) {
  return answers.charset_report && (!size_asked || answers.size_reported) && answers.attributes;
}

}  // namespace lumen
