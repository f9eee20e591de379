#include "art/cp437.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace lumen {
namespace {

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The UTF-8 form of every byte, worked out once: screen files go through
// this table byte by byte, so it has to be a plain lookup. An entry holds up
// to three bytes of UTF-8 (every CP437 character is in the BMP) and, in its
// last byte, how many of them there are, so one 4-byte copy moves an entry.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> entry{};
  Utf8Table() {
    for (std::size_t b = 0; b < 256; ++b) {
      std::string s;
      append_utf8(s, cp437_to_unicode(static_cast<unsigned char>(b)));
      for (std::size_t j = 0; j < s.size(); ++j) entry[b][j] = s[j];
      entry[b][3] = static_cast<char>(s.size());
    }
  }
};

const Utf8Table& utf8_table() {
  static const Utf8Table table;
  return table;
}

}  // namespace

char32_t cp437_to_unicode(unsigned char b) {
  return b < 0x80 ? char32_t{b} : kHigh[b - 0x80];
}

std::optional<unsigned char> unicode_to_cp437(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t cp437_to_utf8(std::string_view cp437, char* out) {
  const Utf8Table& table = utf8_table();
  char* const start = out;
  const char* in = cp437.data();
  const char* const end = in + cp437.size();
  while (in != end) {
    // Runs of ASCII, such as escape sequences, go eight bytes at a time.
    while (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      if (word & 0x8080808080808080u) break;
      std::memcpy(out, in, 8);
      in += 8;
      out += 8;
    }
    const char* const stop = end - in >= 8 ? in + 8 : end;
    for (; in != stop; ++in) {
      const auto& entry = table.entry[static_cast<unsigned char>(*in)];
      std::memcpy(out, entry.data(), 4);  // the slack byte is overwritten next
      out += entry[3];
    }
  }
  return static_cast<std::size_t>(out - start);
}

void append_cp437_as_utf8(std::string& out, std::string_view cp437) {
  const std::size_t old = out.size();
  out.resize(old + cp437_utf8_bound(cp437.size()));
  out.resize(old + cp437_to_utf8(cp437, out.data() + old));
}

std::string cp437_from_utf8(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t j = 1; j < length && i + j < utf8.size(); ++j) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    }
    i += length;
    out += static_cast<char>(unicode_to_cp437(c).value_or('?'));
  }
  return out;
}

}  // namespace lumen
