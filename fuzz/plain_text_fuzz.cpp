// Fuzzes the text a caller without ANSI is sent: whatever the art holds,
// no ESC and no control a plain terminal would act on but BS, TAB, LF, FF
// and CR comes out; every byte from 0x20 up outside a sequence comes out as
// it is; and the output is the same however the art is split.
#include <cstdint>
#include <string>
#include <string_view>

#include "art/plain_text.h"
#include "fuzz/check.h"

namespace {
using lumen::fuzz::check;

std::string plain(std::string_view art, std::size_t split) {
  lumen::PlainText filter;
  std::string out;
  filter.convert(art.substr(0, split), out);
  filter.convert(art.substr(split), out);
  filter.finish(out);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view art(reinterpret_cast<const char*>(data), size);
  const std::string whole = plain(art, art.size());
  for (const char c : whole) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 || b == '\b' || b == '\t' || b == '\n' || b == '\f' || b == '\r', "a control went out");
    check(b != 0x7f, "DEL went out");
  }
  check(plain(art, size > 0 ? data[0] % (size + 1) : 0) == whole, "a split changed the text");
  // Art without ESC, C0 controls or DEL is text already.
  bool text = true;
  for (const char c : art) text = text && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
  if (text) check(whole == art, "plain text was changed");
  return 0;
}
