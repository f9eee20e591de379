// Fuzzes the key decoder: arbitrary bytes, fed at once and one by one, in a
// C and a UTF-8 locale.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "art/cp437.h"
#include "line/keys.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;

std::vector<lumen::Key> drain(lumen::KeyDecoder& decoder) {
  std::vector<lumen::Key> keys;
  while (auto key = decoder.next()) keys.push_back(std::move(*key));
  return keys;
}

// Keys from all of `bytes`, fed in pieces of `piece` bytes, then the lone-ESC
// timeout.
std::vector<lumen::Key> decode(std::string_view bytes, bool utf8, std::size_t piece) {
  lumen::KeyDecoder decoder(utf8);
  std::vector<lumen::Key> keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece));
    for (auto& key : drain(decoder)) keys.push_back(std::move(key));
  }
  decoder.elapse(lumen::escape_timeout);
  check(!decoder.incomplete(), "still incomplete after the timeout");
  for (auto& key : drain(decoder)) keys.push_back(std::move(key));
  return keys;
}

bool known_scan_code(char code) {
  return (code >= lumen::scan::f1 && code <= lumen::scan::f10) || code == lumen::scan::up ||
         code == lumen::scan::down || code == lumen::scan::left || code == lumen::scan::right ||
         code == lumen::scan::home || code == lumen::scan::end || code == lumen::scan::page_up ||
         code == lumen::scan::page_down || code == lumen::scan::insert || code == lumen::scan::del;
}

// What a C-locale decoder must give for bytes without ESC: every byte is a
// key except NULs and an LF that follows a CR (with only NULs between).
std::string plain_keys(std::string_view bytes) {
  std::string out;
  bool after_cr = false;
  for (char c : bytes) {
    if (c == '\0') continue;
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    out += c;
    after_cr = c == '\r';
  }
  return out;
}

std::string joined(const std::vector<lumen::Key>& keys) {
  std::string out;
  for (const auto& key : keys) out += key;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool utf8 : {false, true}) {
    const auto keys = decode(bytes, utf8, bytes.size() + 1);
    check(decode(bytes, utf8, 1) == keys, "feeding byte by byte changes the keys");
    check(decode(bytes, utf8, 3) == keys, "feeding in threes changes the keys");
    std::size_t from = 0;  // every ordinary key is a byte of the input, in order
    for (const auto& key : keys) {
      if (key.size() == 2) {
        check(key[0] == '\0' && known_scan_code(key[1]), "an extended key with an unknown scan code");
        continue;
      }
      check(key.size() == 1, "a key that is neither one character nor extended");
      check(key[0] != '\0', "a NUL key");
      if (!utf8 || static_cast<unsigned char>(key[0]) < 0x80) {
        const auto at = bytes.find(key[0], from);
        check(at != std::string_view::npos, "an ordinary key that was not typed");
        from = at + 1;
      }
    }
    if (!utf8 && bytes.find('\x1b') == std::string_view::npos) {
      check(joined(keys) == plain_keys(bytes), "a byte was lost or made up");
    }
  }

  // Fed without ever being drained, the decoder holds at most kTypeAhead
  // keys and one Ctrl-C after them, and never loses a Ctrl-C typed, also
  // one that comes when it is full. (One locale per input, chosen by its
  // length, and a copy of a decoder filled once: filling it is the costly
  // part.)
  {
    const auto nearly_full = [](bool utf8) {
      lumen::KeyDecoder decoder(utf8);
      decoder.feed(std::string(lumen::kTypeAhead - 1, 'x'));
      return decoder;
    };
    static const lumen::KeyDecoder kNearlyFull[2] = {nearly_full(false), nearly_full(true)};
    lumen::KeyDecoder decoder = kNearlyFull[size % 2];
    decoder.feed(bytes);
    decoder.feed(bytes);
    decoder.elapse(lumen::escape_timeout);
    const bool typed = bytes.find('\x03') != std::string_view::npos;
    check(decoder.holds_ctrl_c() == typed, "holds_ctrl_c() disagrees with what was typed");
    std::size_t held = 0;
    lumen::Key last;
    while (auto key = decoder.next()) {
      ++held;
      last = std::move(*key);
    }
    check(held <= lumen::kTypeAhead + 1, "more keys held than the type-ahead takes");
    check(!typed || held < lumen::kTypeAhead || last == "\x03", "a Ctrl-C typed into a full type-ahead was lost");
  }

  // CP437 text typed as UTF-8 comes back as the same bytes.
  std::string text, typed;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) continue;
    text += c;
    lumen::append_utf8(typed, lumen::cp437_to_unicode(b));
  }
  check(joined(decode(typed, true, typed.size() + 1)) == text, "typed UTF-8 does not decode to its CP437");
  return 0;
}
