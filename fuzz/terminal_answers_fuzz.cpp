// Fuzzes the terminal's answers: the device attributes parsers (CSI c and
// CTerm's CSI < c) on arbitrary bytes, and the probe's answers taken out of arbitrary typing, which must
// come out whole and leave the typing byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "line/terminal_answers.h"
#include "fuzz/check.h"

namespace {
using lumen::fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto answer = lumen::parse_device_attributes(bytes)) {
    check(!answer->parameters.empty() && answer->parameters.size() <= 16, "a count of numbers out of range");
    std::string canonical = std::string("\x1b[") + bytes[2];
    for (std::size_t i = 0; i < answer->parameters.size(); ++i) {
      canonical += (i ? ";" : "") + std::to_string(answer->parameters[i]);
    }
    canonical += 'c';
    check(lumen::parse_device_attributes(canonical) == answer, "the canonical answer reads differently");
  }

  std::string rest(bytes);
  if (lumen::take_device_attributes(rest)) {
    check(rest.size() < bytes.size(), "took an answer of no bytes");
  } else {
    check(rest == bytes, "changed bytes that hold no answer");
  }

  std::string cterm(bytes);
  if (const auto numbers = lumen::take_cterm_attributes(cterm)) {
    check(!numbers->empty() && numbers->size() <= 16, "a count of CTerm numbers out of range");
    check(cterm.size() < bytes.size(), "took a CTerm answer of no bytes");
  } else {
    check(cterm == bytes, "changed bytes that hold no CTerm answer");
  }

  // Typing that holds no answer of any kind, then the three answers: taken
  // out whole however the bytes are split, the typing left as it was.
  std::string typing(bytes);
  while (lumen::take_device_attributes(typing) || lumen::take_cursor_report(typing)) {
  }
  const int columns = 1 + (size > 0 ? data[0] : 0), rows = 1 + static_cast<int>(size % 200);
  const std::string answers = "\x1b[3;2R\x1b[" + std::to_string(rows) + ";" + std::to_string(columns) +
                              "R\x1b[=67;84;101;114;109;1;332c";
  const std::string sent = typing + answers;
  const std::size_t split = size > 1 ? data[1] % (sent.size() + 1) : 0;
  lumen::ProbeAnswers taken;
  std::string input = sent.substr(0, split);
  lumen::take_probe_answers(input, true, taken);
  input += sent.substr(split);
  lumen::take_probe_answers(input, true, taken);
  check(lumen::probe_answered(taken, true), "the answers were not all taken");
  check(input == typing, "the typing was changed");
  check(taken.charset_report == lumen::CursorPosition{3, 2}, "the character set's report was lost");
  check(taken.size == lumen::TerminalSize{columns, rows}, "the size was lost");
  check(taken.attributes->kind == lumen::TerminalKind::cterm, "the device attributes were lost");
  return 0;
}
