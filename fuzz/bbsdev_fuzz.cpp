// Fuzzes the BBSDEV.DRP parser with arbitrary file contents.
#include <cstdint>
#include <string>
#include <string_view>

#include "line/bbsdev.h"
#include "fuzz/check.h"

namespace {
using lumen::fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const lumen::BbsDevResult result = lumen::parse_bbsdev(bytes);
  check(result.file.has_value() == result.error.empty(), "neither a drop file nor an error, or both");
  if (!result.file) return 0;
  const lumen::BbsDevFile& file = *result.file;
  check(file.lines.size() >= 12, "a drop file of fewer than 12 lines");
  check(file.width >= 1 && file.width <= 65535 && file.height >= 1 && file.height <= 65535, "a size out of range");
  check(std::to_string(file.width) == file.line(6) || file.line(6).starts_with('0') || file.line(6).starts_with('+'),
        "the width is not that of line 6");
  check(file.charset == lumen::charset_from_iana_name(file.line(12)) && file.charset_name == file.line(12),
        "the character set is not that of line 12");
  std::size_t from = 0;  // every line is a piece of the file, in order
  for (const std::string& line : file.lines) {
    check(line.find_first_of("\r\n") == std::string::npos, "a line holding a line end");
    check(line.empty() || (line.front() != ' ' && line.back() != ' '), "blanks around a line");
    const auto at = bytes.find(line, from);
    check(at != std::string_view::npos, "a line that is not in the file");
    from = at + line.size();
  }
  return 0;
}
