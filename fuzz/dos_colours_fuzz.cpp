// Fuzzes the DOS colours a UTF-8 caller's screens are given: the output is
// the same however the art is split, and art without ESC, or without an SGR
// sequence, goes out as it is.
#include <cstdint>
#include <string>
#include <string_view>

#include "art/dos_colours.h"
#include "fuzz/check.h"

namespace {
using lumen::fuzz::check;

std::string converted(std::string_view art, const std::uint8_t* splits, std::size_t count) {
  lumen::DosColours dos;
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; at < art.size(); ++i) {
    const std::size_t length = std::min<std::size_t>(i < count ? 1 + splits[i] % 70 : art.size(), art.size() - at);
    dos.convert(art.substr(at, length), out);
    at += length;
  }
  dos.finish(out);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t half = size / 2;
  const std::string_view art(reinterpret_cast<const char*>(data), half);
  const std::string whole = converted(art, nullptr, 0);
  check(converted(art, data + half, size - half) == whole, "a split changed the output");
  if (art.find('\x1b') == std::string_view::npos) check(whole == art, "art without escapes was changed");
  // Without an 'm' there is no SGR sequence to rewrite.
  if (art.find('m') == std::string_view::npos) check(whole == art, "art without SGR sequences was changed");
  return 0;
}
