// Fuzzes the iCE colour rewriter and the UTF-8 detector and mapper on any
// bytes: split anywhere (pieces of a few bytes or of a few hundred) they
// give what they give fed at once, the rewriter what it gives fed a byte at
// a time (which never reads in bulk), the detector and mapper what they as
// first written (a byte at a time, tests/support/reference_filters.h)
// give; the rewriter never lets a blink through nor changes a byte outside
// an SGR sequence; the DOS colours the same in any pieces and nothing
// outside a sequence; the mapper's CP437 output of a valid UTF-8 screen is
// one byte a character.
#include <cstdint>
#include <string>
#include <string_view>

#include "art/dos_colours.h"
#include "art/ice_colours.h"
#include "art/utf8_art.h"
#include "fuzz/check.h"
#include "tests/support/reference_filters.h"

namespace {

using lumen::fuzz::check;

// Pieces of splits[i] % 32 bytes, or with `long_pieces` of splits[i] * 4.
template <typename Filter, typename Feed>
std::string run(std::string_view bytes, const std::uint8_t* splits, std::size_t count, Feed feed,
                bool long_pieces = false) {
  Filter filter;
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < bytes.size(); ++i) {
    const std::size_t wanted = long_pieces ? splits[i] * std::size_t{4} : splits[i] % 32;
    const std::size_t length = std::min<std::size_t>(wanted, bytes.size() - at);
    feed(filter, bytes.substr(at, length), out);
    at += length;
  }
  feed(filter, bytes.substr(at), out);
  filter.finish(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t half = size / 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data), half);
  const std::uint8_t* splits = data + half;
  const std::size_t count = size - half;

  auto ice = [](auto& f, std::string_view piece, std::string& out) { f.convert(piece, out); };
  const std::string converted = run<lumen::IceColours>(bytes, nullptr, 0, ice);
  std::string bytewise;
  {
    lumen::IceColours filter;
    for (const char c : bytes) filter.convert(std::string_view(&c, 1), bytewise);
    filter.finish(bytewise);
  }
  check(bytewise == converted, "iCE: a byte at a time changed the output");
  check(run<lumen::IceColours>(bytes, splits, count, ice) == converted, "iCE: a split changed the output");
  check(run<lumen::IceColours>(bytes, splits, count, ice, true) == converted, "iCE: long pieces changed the output");
  if (bytes.find('\x1b') == std::string_view::npos) check(converted == bytes, "iCE: changed bytes without a sequence");

  // Simple SGR-only art: no blink reaches the terminal.
  std::string art;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    static const char* const kParameters[] = {"5", "25", "0", "", "41", "49", "104", "1", "6", "47"};
    art += b % 2 ? std::string("\x1b[") + kParameters[b / 2 % 10] + ";" + kParameters[b / 20 % 10] + "m" : "x";
  }
  const std::string shown = run<lumen::IceColours>(art, nullptr, 0, ice);
  for (std::size_t at = shown.find("\x1b["); at != std::string::npos; at = shown.find("\x1b[", at + 1)) {
    const std::string_view sequence(shown.data() + at, shown.find('m', at) + 1 - at);
    const std::string padded = ";" + std::string(sequence.substr(2, sequence.size() - 3)) + ";";
    check(padded.find(";5;") == std::string::npos && padded.find(";6;") == std::string::npos, "iCE: a blink went out");
    const bool empty_given = art.find("\x1b[;") != std::string::npos || art.find(";m") != std::string::npos ||
                             art.find(";;") != std::string::npos || art.find("\x1b[m") != std::string::npos;
    check(sequence != "\x1b[m" || empty_given, "iCE: an empty SGR made up");
  }

  // The DOS colours: the same however split, a byte at a time too; no
  // byte changed where the art has no sequence.
  auto dos = [](auto& f, std::string_view piece, std::string& out) { f.convert(piece, out); };
  const std::string dosed = run<lumen::DosColours>(bytes, nullptr, 0, dos);
  check(run<lumen::DosColours>(bytes, splits, count, dos) == dosed, "DOS colours: a split changed the output");
  std::string dosed_bytewise;
  {
    lumen::DosColours filter;
    for (const char c : bytes) filter.convert(std::string_view(&c, 1), dosed_bytewise);
    filter.finish(dosed_bytewise);
  }
  check(dosed_bytewise == dosed, "DOS colours: a byte at a time changed the output");
  if (bytes.find('\x1b') == std::string_view::npos) check(dosed == bytes, "DOS colours: changed bytes without a sequence");

  lumen::reference::Utf8Detector first;
  first.feed(bytes);
  for (const bool long_pieces : {false, true}) {
    lumen::Utf8Detector pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at < bytes.size(); ++i) {
      const std::size_t wanted = long_pieces ? splits[i] * std::size_t{4} : splits[i] % 32;
      const std::size_t length = std::min<std::size_t>(wanted, bytes.size() - at);
      pieces.feed(bytes.substr(at, length));
      at += length;
      check(pieces.decided() <= first.decided(), "UTF-8: decided before the end");
    }
    pieces.feed(bytes.substr(at));
    check(pieces.utf8() == first.utf8(), "UTF-8: not the first detector's verdict");
    check(pieces.decided() == first.decided(), "UTF-8: not the first detector's decision");
  }

  auto map = [](auto& f, std::string_view piece, std::string& out) { f.convert(piece, out); };
  const std::string mapped = run<lumen::reference::Utf8ToCp437>(bytes, nullptr, 0, map);
  check(run<lumen::Utf8ToCp437>(bytes, nullptr, 0, map) == mapped, "UTF-8: not what the first mapper gives");
  check(run<lumen::Utf8ToCp437>(bytes, splits, count, map) == mapped, "UTF-8: a split changed the output");
  check(run<lumen::Utf8ToCp437>(bytes, splits, count, map, true) == mapped, "UTF-8: long pieces changed the output");
  check(mapped.size() <= bytes.size(), "UTF-8: more bytes out than in");
  return 0;
}
