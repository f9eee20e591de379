// Code page 437: the character set everything in Lumen holds, and its Unicode forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// The Unicode character that CP437 byte `b` draws. Bytes below 0x80 are ASCII.
char32_t cp437_to_unicode(unsigned char b);

// The CP437 byte for a Unicode character, or nullopt when CP437 has none.
// Only ASCII and the characters of 0x80-0xFF are mapped back: the glyphs that
// DOS drew for control bytes are never produced from typed text.
std::optional<unsigned char> unicode_to_cp437(char32_t c);

// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

// Appends `cp437` translated to UTF-8: every byte 0x80-0xFF becomes its
// character, everything below passes unchanged (control bytes and escape
// sequences are never translated).
void append_cp437_as_utf8(std::string& out, std::string_view cp437);

// The same translation into `out`, which must have room for
// cp437_utf8_bound(cp437.size()) bytes; returns the number of bytes written.
std::size_t cp437_to_utf8(std::string_view cp437, char* out);
constexpr std::size_t cp437_utf8_bound(std::size_t size) { return 3 * size + 1; }

// CP437 bytes of a UTF-8 text; a character without a CP437 form becomes '?'.
// Lets source code spell screen texts readably ("▀▀▀"_cp437).
std::string cp437_from_utf8(std::string_view utf8);

inline std::string operator""_cp437(const char* text, std::size_t length) {
  return cp437_from_utf8(std::string_view(text, length));
}

}  // namespace lumen
