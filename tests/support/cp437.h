// The tests' own code page 437 table, for reading what the programs print
// under a non-UTF-8 locale and for spelling expected screens.
//
// It is kept apart from the programs' table (art/cp437.*) on purpose: a
// screen drawn through the table of the code under test would look right
// whatever that table got wrong, so a test must never trust it. This one is
// checked byte for byte against the C library's converter
// (TerminalRunCharset in terminal_run_test.cpp).
#pragma once

#include <string>
#include <string_view>

namespace lumen::test {

// The Unicode character that a CP437 byte draws; bytes below 0x80 are ASCII.
char32_t cp437_char(unsigned char byte);

// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

// `cp437` as UTF-8: every byte 0x80-0xFF becomes its character, everything
// below (controls and escape sequences too) passes unchanged.
std::string cp437_utf8(std::string_view cp437);

}  // namespace lumen::test
