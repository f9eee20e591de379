// Fuzzes the art fitter. Any bytes, split anywhere (in pieces of a few
// bytes or of a few hundred), give what they give fed at once and fed a
// byte at a time (which never reads in bulk); and art made of characters,
// CR, LF, BS, colours and cursor-forwards gives what a plain model of the
// art's terminal (written here, a token at a time, without the streaming)
// says: the input with CR LFs where that terminal wraps, a BS where the
// wider terminal's cursor stands beyond the art's last column, and
// cursor-forwards clamped there; and the same bytes read as tokens of the
// kinds the fitter follows (characters, colours, controls, cursor moves,
// saves and restores, strings, sequences cut short) give what the fitter
// promises, as libvterm draws it: fitted on 132 columns, what the art shows
// on its own width, row by row, and nothing past it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "art/art_fitter.h"
#include "fuzz/check.h"
#include "tests/support/screen_model.h"

namespace {

using lumen::fuzz::check;

// Pieces of splits[i] % 64 bytes, or with `long_pieces` of splits[i] * 4.
std::string fit(std::string_view art, int width, lumen::Charset encoding, const std::uint8_t* splits,
                std::size_t count, bool long_pieces = false) {
  lumen::ArtFitter fitter(width, encoding);
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < art.size(); ++i) {
    const std::size_t wanted = long_pieces ? splits[i] * std::size_t{4} : splits[i] % 64;
    const std::size_t length = std::min<std::size_t>(wanted, art.size() - at);
    fitter.fit(art.substr(at, length), out);
    at += length;
  }
  fitter.fit(art.substr(at), out);
  fitter.finish(out);
  return out;
}

struct Reference {
  int width = 80;
  int column = 1;
  bool pending = false, beyond = false;
  std::string out;

  void back_onto_the_art() {
    if (beyond) out += '\b';
    beyond = false;
  }
  void character() {
    if (pending) {
      out += "\r\n";
      column = 1;
      pending = beyond = false;
    }
    out += 'x';
    if (column == width) {
      pending = beyond = true;
    } else {
      ++column;
    }
  }
  void forward(int n, const std::string& sequence) {
    const int wanted = column + std::max(1, n);
    const int target = std::min(width, wanted);
    pending = false;
    back_onto_the_art();
    if (target == wanted) {
      out += sequence;
    } else if (target > column) {
      out += "\x1b[" + std::to_string(target - column) + "C";
    }
    column = target;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 90;
  const std::size_t half = size / 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, half);
  const std::uint8_t* splits = data + 1 + bytes.size();
  const std::size_t split_count = size - 1 - bytes.size();

  const std::vector<std::uint8_t> ones(bytes.size(), 1);
  for (const auto encoding : {lumen::Charset::cp437, lumen::Charset::utf8}) {
    const std::string whole = fit(bytes, width, encoding, nullptr, 0);
    check(fit(bytes, width, encoding, ones.data(), ones.size()) == whole, "a byte at a time changed the output");
    check(fit(bytes, width, encoding, splits, split_count) == whole, "a split changed the output");
    check(fit(bytes, width, encoding, splits, split_count, true) == whole, "a split into long pieces changed the output");
  }

  // The same bytes read as tokens of the plain model.
  Reference reference;
  reference.width = width;
  std::string art;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    switch (b % 8) {
      case 0: case 1: case 2:
        art += 'x';
        reference.character();
        break;
      case 3:
        art += '\r';
        reference.out += '\r';
        reference.column = 1;
        reference.pending = reference.beyond = false;
        break;
      case 4:
        art += '\n';
        reference.back_onto_the_art();
        reference.pending = false;
        reference.out += '\n';
        break;
      case 5:
        art += '\b';
        reference.back_onto_the_art();
        reference.pending = false;
        reference.column = std::max(1, reference.column - 1);
        reference.out += '\b';
        break;
      case 6: {
        const std::string sgr = "\x1b[" + std::to_string(b / 8 % 8) + ";3" + std::to_string(b / 64) + "m";
        art += sgr;
        reference.out += sgr;
        break;
      }
      default: {
        const int n = b / 8;
        const std::string sequence = n == 0 ? std::string("\x1b[C") : "\x1b[" + std::to_string(n) + "C";
        art += sequence;
        reference.forward(n, sequence);
        break;
      }
    }
  }
  check(fit(art, width, lumen::Charset::cp437, splits, split_count) == reference.out,
        "the output is not the plain model's");

  // The same bytes read as tokens the fitter follows, drawn by libvterm:
  // the fitted art on 132 columns shows what the art shows on its width.
  // (Not ESC D, ESC M, ESC 8 or TAB: libvterm 0.1.4 keeps a pending wrap
  // across them, where the fitter, as a VT terminal, drops it.)
  static const char* const kTokens[] = {
      "\r", "\n", "\r\n", "\b", "\x1b[1;31;44m", "\x1b[0m", "\x1b[5C", "\x1b[99C", "\x1b[3D", "\x1b[2A",
      "\x1b[B", "\x1b[40G", "\x1b[200G", "\x1b[2;90H", "\x1b[4;5f", "\x1b[3`", "\x1b[7a", "\x1b[d", "\x1b[E",
      "\x1b" "7", "\x1b" "E", "\x1b[K", "\x1b[J", "\x1b[2J\x1b[H", "\x1b]0;t\x07",
      "\x1b]0;t\x1b[5Cx", "\x1b[4\r;1C", "\x1b[?25l", "\x1b[12\x1b[3C", "\x1b[2X",
  };
  const int art_width = 1 + data[0] % 90 < 60 ? 80 : 100;
  std::string tokens = "\x1b[0m\x1b[2J\x1b[H\x1b" "7";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 128) {
      tokens += static_cast<char>(b % 2 ? 'a' + b % 26 : '\xdb');
    } else {
      tokens += kTokens[b % (sizeof kTokens / sizeof kTokens[0])];
    }
  }
  lumen::test::ScreenModel narrow(40, art_width, true);
  narrow.draw(tokens);
  lumen::test::ScreenModel wide(40, 132, true);
  wide.draw(fit(tokens, art_width, lumen::Charset::cp437, splits, split_count));
  for (int row = 1; row <= 40; ++row) {
    check(wide.text(row, 1, art_width) == narrow.text(row, 1, art_width), "fitted, a row shows otherwise");
    check(wide.text(row, art_width + 1, 132 - art_width) == std::string(static_cast<std::size_t>(132 - art_width), ' '),
          "fitted, a row runs past the art's width");
    for (int col = 1; col <= art_width; ++col) {
      check(wide.fg(row, col) == narrow.fg(row, col) && wide.bg(row, col) == narrow.bg(row, col),
            "fitted, a cell shows other colours");
    }
  }
  return 0;
}
