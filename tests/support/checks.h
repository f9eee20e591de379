// Small checks shared by the screen tests: expected rows spelled as text,
// empty rows, and what a program printed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/support/terminal_run.h"

namespace lumen::test {

// Screen cells taken by a UTF-8 text of one-cell characters: one per code point.
inline int cells(std::string_view utf8) {
  int count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// `text` (UTF-8) followed by blanks up to `width` cells, as row_text() reads
// a row that holds only `text`. A longer text is kept whole.
inline std::string padded(std::string_view text, int width = 80) {
  std::string out(text);
  const int used = cells(text);
  if (used < width) out.append(static_cast<std::size_t>(width - used), ' ');
  return out;
}

// Row `row` reads blank from column 1 to 80 on black.
inline void expect_empty_row(const TerminalRun& run, int row) {
  EXPECT_EQ(run.row_text(row), std::string(80, ' ')) << "row " << row << "\n" << run.screen();
  EXPECT_EQ(run.bg(row, 1), 0) << "row " << row;
  EXPECT_EQ(run.bg(row, 80), 0) << "row " << row;
}

// How many times `text` was printed so far; it must be printed in one piece
// (no colour change inside it).
inline std::size_t times_printed(const TerminalRun& run, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = run.output().find(text); at != std::string::npos; at = run.output().find(text, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace lumen::test
