// Small pieces of ANSI art the caller's-terminal tests draw: rows that rely
// on an 80-column terminal's wrap, and the SAUCE record that gives a width.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace lumen::test {

// Five full rows of 80 columns without a line end between them (`first`
// letters on), as ANSI editors save rows that reach the last column, then
// a line of text.
inline std::string five_full_rows(char first = 'A', const std::string& last = "after") {
  std::string art = "\x1b[2J\x1b[H";
  for (char row = first; row < first + 5; ++row) art += std::string(80, row);
  return art + "\r\n" + last;
}

// What an 80-column terminal shows of five_full_rows(first, last), row by row.
inline std::vector<std::string> five_rows_shown(char first = 'A', const std::string& last = "after") {
  std::vector<std::string> rows;
  for (char row = first; row < first + 5; ++row) rows.emplace_back(80, row);
  rows.push_back(last);
  return rows;
}

// A SAUCE record for ANSI art (data type 1, file type 1) `width` columns
// wide, with its end-of-file byte before it; `font` is its TInfoS.
inline std::string sauce_record(int width, unsigned flags = 0, const std::string& font = "") {
  std::string record = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "19940101" + std::string(4, '\0');
  record += std::string("\x01\x01", 2);
  record += static_cast<char>(width & 0xff);
  record += static_cast<char>(width >> 8);
  record += std::string(6, '\0');
  record += '\0';  // no comment lines
  record += static_cast<char>(flags);
  record += font.substr(0, 22) + std::string(22 - std::min<std::size_t>(font.size(), 22), '\0');
  return "\x1a" + record;
}

}  // namespace lumen::test
