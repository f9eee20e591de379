#include "tests/support/reference_filters.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "art/cp437.h"

namespace lumen::reference {

namespace {

constexpr unsigned char kEndOfFile = 0x1a;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
constexpr std::size_t kNoMark = 4;  // Utf8Detector::seen_ once the start is no mark

// The continuation bytes a lead byte needs and the range of the first of
// them (Unicode's table of well-formed byte sequences); false for a byte
// that begins no character.
bool lead(unsigned char b, unsigned& need, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xbf;
  if (b >= 0xc2 && b <= 0xdf) {
    need = 1;
  } else if (b >= 0xe0 && b <= 0xef) {
    need = 2;
    if (b == 0xe0) low = 0xa0;  // no overlong form
    if (b == 0xed) high = 0x9f;  // no surrogate
  } else if (b >= 0xf0 && b <= 0xf4) {
    need = 3;
    if (b == 0xf0) low = 0x90;
    if (b == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return false;
  }
  return true;
}

// CP437 bytes of the BMP's characters, 0 for none (U+0000 never gets here).
struct Cp437Table {
  std::array<unsigned char, 0x10000> byte{};
  Cp437Table() {
    for (int b = 0x80; b < 0x100; ++b) byte[cp437_to_unicode(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
  }
};

const Cp437Table& cp437_table() {
  static const Cp437Table table;
  return table;
}

bool ascii8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

void Utf8Detector::feed(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size() && seen_ < kByteOrderMark.size(); ++i) {
    if (piece[i] != kByteOrderMark[seen_]) {
      seen_ = kNoMark;
      break;
    }
    if (++seen_ == kByteOrderMark.size()) bom_ = true;
  }
  if (decided()) return;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (need_ == 0) {
      while (end - p >= 8 && ascii8(p)) {
        if (std::memchr(p, kEndOfFile, 8)) break;
        p += 8;
      }
      if (p == end) break;
    }
    const auto b = static_cast<unsigned char>(*p++);
    if (need_ > 0) {
      if (b < low_ || b > high_) {
        invalid_ = true;
        return;
      }
      low_ = 0x80;
      high_ = 0xbf;
      --need_;
    } else if (b == kEndOfFile) {
      ended_ = true;
      return;
    } else if (b >= 0x80) {
      if (!lead(b, need_, low_, high_)) {
        invalid_ = true;
        return;
      }
      if (need_ >= 2) ++wide_;
    }
  }
}

bool Utf8Detector::utf8() const { return bom_ || (!invalid_ && need_ == 0 && wide_ > 0); }

void Utf8ToCp437::convert(std::string_view piece, std::string& out) {
  const Cp437Table& table = cp437_table();
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (need_ == 0) {
      const char* const start = p;
      while (end - p >= 8 && ascii8(p)) p += 8;
      while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
      if (p != start) {
        out.append(start, p);
        first_ = false;
      }
      if (p == end) break;
      const auto b = static_cast<unsigned char>(*p++);
      if (!lead(b, need_, low_, high_)) {
        out += '?';
        first_ = false;
        continue;
      }
      character_ = b & (0x7f >> (need_ + 1));
      continue;
    }
    const auto b = static_cast<unsigned char>(*p);
    if (b < low_ || b > high_) {  // cut short: '?' for what came, and this byte begins afresh
      out += '?';
      need_ = 0;
      first_ = false;
      continue;
    }
    ++p;
    low_ = 0x80;
    high_ = 0xbf;
    character_ = character_ << 6 | (b & 0x3f);
    if (--need_ > 0) continue;
    if (first_ && character_ == 0xfeff) {
      first_ = false;
      continue;
    }
    first_ = false;
    const unsigned char mapped = character_ < 0x10000 ? table.byte[character_] : 0;
    out += mapped ? static_cast<char>(mapped) : '?';
  }
}

void Utf8ToCp437::finish(std::string& out) {
  if (need_ > 0) out += '?';
  need_ = 0;
}

}  // namespace lumen::reference
