// What every drop file parser's result must hold, for the drop file fuzz
// targets: either a file or a reason; lines that are pieces of the file, in
// order, without line ends or blanks around them; facts within their ranges.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "line/drop_file.h"

namespace lumen::fuzz {

inline void check_drop_file(std::string_view bytes, const DropFileResult& result) {
  check(result.drop_file.has_value() == result.error.empty(), "neither a drop file nor an error, or both");
  if (!result.drop_file) {
    check(result.error.find('\n') == std::string::npos, "an error of more than one line");
    return;
  }
  const DropFile& file = *result.drop_file;
  std::size_t from = 0;
  // 0x1A ends a DOS drop file; BBSDEV.DRP, a file of UTF-8, knows no such mark.
  const char* ends = file.format == DropFormat::bbsdev ? "\r\n" : "\r\n\x1a";
  for (const std::string& line : file.lines) {
    check(line.find_first_of(ends) == std::string::npos, "a line holding a line end (or 0x1A)");
    check(line.empty() || (line.front() != ' ' && line.back() != ' '), "blanks around a line");
    const auto at = bytes.find(line, from);
    check(at != std::string_view::npos, "a line that is not in the file");
    from = at + line.size();
  }
  check(!file.time_left || file.time_left->count() >= 0, "a negative time left");
  check(!file.node || (*file.node >= 1 && *file.node <= 65535), "a node out of range");
  check(!file.columns || (*file.columns >= 1 && *file.columns <= 65535), "columns out of range");
  check(!file.rows || (*file.rows >= 1 && *file.rows <= 65535), "rows out of range");
  check(file.alias.find_first_of("\r\n") == std::string::npos, "an alias holding a line end");
}

}  // namespace lumen::fuzz
