// Fuzzes the DOOR32.SYS parser with arbitrary file contents.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "line/drop_file.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;

int number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const lumen::DropFileResult result = lumen::parse_door32(bytes);
  check(result.drop_file.has_value() == result.error.empty(), "neither a drop file nor an error, or both");
  if (!result.drop_file) return 0;
  const lumen::DropFile& file = *result.drop_file;
  check(file.lines.size() >= 2, "a drop file of fewer than 2 lines");
  check(file.comm_type == number(file.lines[0]) && file.handle == number(file.lines[1]),
        "the numbers are not those of lines 1 and 2");
  std::size_t from = 0;  // every line is a piece of the file, in order
  for (const std::string& line : file.lines) {
    check(line.find_first_of("\r\n\x1a") == std::string::npos, "a line holding a line end or 0x1A");
    check(line.empty() || (line.front() != ' ' && line.back() != ' '), "blanks around a line");
    const auto at = bytes.find(line, from);
    check(at != std::string_view::npos, "a line that is not in the file");
    from = at + line.size();
  }
  return 0;
}
