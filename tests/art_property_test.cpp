// The screen filters' promises, checked as a terminal draws them (libvterm),
// not against a second copy of their state machines:
//   - the art fitter: drawn on a wide terminal, the fitted art shows, row by
//     row, what the art shows drawn on 80 columns (or the width its SAUCE
//     record gives), characters and colours, and nothing past that width;
//   - the iCE rewriter: drawn on a terminal with bright backgrounds, the
//     rewritten art shows what the art shows on a terminal that takes blink
//     for a bright background: the blinking cells' backgrounds bright,
//     nothing blinking.
// On the demo board's screens and pictures, the screens of
// examples/terminals/ and random art made of every kind of token, fed in
// pieces of every size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "art/art_fitter.h"
#include "art/ice_colours.h"
#include "art/sauce.h"
#include "tests/support/screen_model.h"

namespace lumen {
namespace {

constexpr int kRows = 60;  // room for the tallest art, so that nothing scrolls away before it is compared
constexpr int kWide = 132;

struct Art {
  std::string name;
  std::string bytes;  // what TYPE shows: up to the end-of-file byte
  unsigned sauce_width = 0;
  bool ice = false;
};

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

Art art_file(const std::filesystem::path& path) {
  const std::string bytes = file_bytes(path);
  Art art{path.filename().string(), bytes.substr(0, bytes.find('\x1a'))};
  if (const auto sauce = parse_sauce(std::string_view(bytes).substr(bytes.size() - std::min(bytes.size(), kSauceTailMax)))) {
    art.sauce_width = sauce->width();
    art.ice = sauce->ice_colours();
  }
  return art;
}

// The demo board's screens and pictures and the screens of examples/terminals/.
std::vector<Art> example_art() {
  std::vector<Art> out;
  for (const char* dir : {"board", "terminals"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(EXAMPLES_DIR) / dir)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".ANS") || name == "FIRE" || name == "LAWN") out.push_back(art_file(entry.path()));
    }
  }
  return out;
}

// Art of about `size` bytes, of tokens drawn at random: runs of characters,
// rows of exactly the width without line ends, colours (blinking too),
// every control the fitter follows, inside sequences too, cursor moves of
// every kind with numbers small and large, saves and restores, strings
// ended and cut short by ESC, sequences cut short, private modes and
// sequences with intermediates. (Not what no 80-column art relies on and
// the fitter does not promise: autowrap turned off, inserted characters,
// a clear without the home after it; nor what libvterm 0.1.4 draws
// otherwise than a terminal: a sequence cut short by a character, which it
// draws as two; CSI s, which it takes for a margin (ESC 7 and 8 save and
// restore instead); ESC D, ESC M, ESC 8 and TAB, across which it keeps a
// pending wrap that the fitter, as a VT terminal, drops. These are in the
// fitter's own table test.)
std::string random_art(std::mt19937& random, std::size_t size, int width, bool utf8) {
  const auto number = [&](int most) { return std::to_string(random() % static_cast<unsigned>(most) + 1); };
  const auto colour = [&] { return std::to_string(random() % 8); };
  const std::vector<std::string> characters =
      utf8 ? std::vector<std::string>{"a", "Z", " ", "█", "▓", "░", "─", "═", "é"}
           : std::vector<std::string>{"a", "Z", " ", "\xdb", "\xb2", "\xb0", "\xc4", "\xcd", "\xfe"};
  std::string art = "\x1b[0m\x1b[2J\x1b[H\x1b" "7";  // a cursor saved: libvterm restores garbage colours else
  while (art.size() < size) {
    switch (random() % 24) {
      case 0: case 1: case 2: case 3: {
        const std::size_t run = random() % 2 ? random() % 12 : random() % 120;
        for (std::size_t i = 0; i < run; ++i) art += characters[random() % characters.size()];
        break;
      }
      case 4:
        for (int i = 0; i < width; ++i) art += characters[random() % characters.size()];  // a full row, no line end
        break;
      case 5: art += "\x1b[" + std::to_string(random() % 2) + ";3" + colour() + ";4" + colour() + "m"; break;
      case 6: art += random() % 2 ? "\x1b[5;4" + colour() + "m" : "\x1b[25m"; break;
      case 7: art += "\r\n"; break;
      case 8: art += std::string(1, "\r\n\b\v\f"[random() % 5]); break;
      case 9: art += "\x1b[" + number(random() % 2 ? 9 : 300) + std::string(1, "CaD"[random() % 3]); break;
      case 10: art += "\x1b[" + number(random() % 2 ? 9 : 200) + std::string(1, "G`"[random() % 2]); break;
      case 11: art += "\x1b[" + number(30) + ";" + number(random() % 2 ? 80 : 300) + std::string(1, "Hf"[random() % 2]); break;
      case 12: art += "\x1b[" + number(3) + std::string(1, "ABde"[random() % 4]); break;
      case 13: art += "\x1b[" + number(4) + "X"; break;
      case 14: art += "\x1b" "7"; break;
      case 15: art += "\x1b" "E"; break;
      case 16: art += std::string(random() % 2 ? "\x1b[K" : "\x1b[J"); break;
      case 17: art += "\x1b[2J\x1b[H"; break;
      case 18: art += random() % 2 ? "\x1b]0;a title\x07" : "\x1bP1$r\x1b\\"; break;
      case 19:  // the OSC's ESC begins the next sequence (libvterm 0.1.4 wants a character after it)
        art += "\x1b]0;cut short\x1b[" + number(9) + "Cx";
        break;
      case 20: art += "\x1b[" + number(5) + std::string(1, "\r\n\b"[random() % 3]) + "C"; break;
      case 21: art += std::string(random() % 2 ? "\x1b[?25l" : "\x1b[0;1 D"); break;
      case 22: art += "\x1b[" + number(9) + "\x1b[" + number(9) + "C"; break;  // cut short by ESC
      default: art += "\x1b[" + std::string(70, '1') + "m"; break;       // too long to hold: does nothing
    }
  }
  return art;
}

// Fed in pieces whose lengths cycle through `lengths`.
std::string fitted(std::string_view art, int width, Charset charset, const std::vector<std::size_t>& lengths) {
  ArtFitter fitter(width, charset);
  std::string out;
  for (std::size_t at = 0, i = 0; at < art.size(); ++i) {
    const std::string_view piece = art.substr(at, lengths[i % lengths.size()]);
    fitter.fit(piece, out);
    at += piece.size();
  }
  fitter.finish(out);
  return out;
}

// The property, row by row: `wide` shows in its first `width` columns what
// `narrow` shows, and nothing past them.
void expect_same_rows(const test::ScreenModel& narrow, const test::ScreenModel& wide, int width, const std::string& what) {
  for (int row = 1; row <= kRows; ++row) {
    ASSERT_EQ(wide.text(row, 1, width), narrow.text(row, 1, width))
        << what << ", row " << row << "\nwide:\n" << wide.screen() << "narrow:\n" << narrow.screen();
    ASSERT_EQ(wide.text(row, width + 1, kWide - width), std::string(static_cast<std::size_t>(kWide - width), ' '))
        << what << ", row " << row << " past column " << width << "\n" << wide.screen();
    for (int col = 1; col <= width; ++col) {
      ASSERT_EQ(wide.fg(row, col), narrow.fg(row, col)) << what << ", row " << row << ", column " << col;
      ASSERT_EQ(wide.bg(row, col), narrow.bg(row, col)) << what << ", row " << row << ", column " << col;
    }
  }
}

void expect_fitted_as_on_its_width(const std::string& art, int width, Charset charset, const std::string& what) {
  const bool cp437 = charset == Charset::cp437;
  test::ScreenModel narrow(kRows, width, cp437);
  narrow.draw(art);
  for (const auto& lengths : std::vector<std::vector<std::size_t>>{{art.size() + 1}, {1}, {3, 61, 64, 65, 200}}) {
    test::ScreenModel wide(kRows, kWide, cp437);
    wide.draw(fitted(art, width, charset, lengths));
    expect_same_rows(narrow, wide, width, what + ", pieces of " + std::to_string(lengths[0]) + "...");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ArtProperty, TheExamplesFittedShowOnAWideTerminalWhatTheyShowOnTheirWidth) {
  const std::vector<Art> all = example_art();
  ASSERT_GE(all.size(), 10u) << "the demo board's screens and pictures, and the two of examples/terminals/";
  for (const Art& art : all) {
    const auto width = fitting_width(art.sauce_width, kWide);
    ASSERT_TRUE(width.has_value()) << art.name;
    expect_fitted_as_on_its_width(art.bytes, *width, Charset::cp437, art.name);
    if (HasFatalFailure()) return;
  }
}

TEST(ArtProperty, RandomArtFittedShowsOnAWideTerminalWhatItShowsOnItsWidth) {
  std::mt19937 random(41);
  for (int round = 0; round < 60; ++round) {
    for (const Charset charset : {Charset::cp437, Charset::utf8}) {
      const int width = round % 3 == 0 ? 100 : 80;  // a SAUCE width wider than 80 too
      const std::string art = random_art(random, 3000, width, charset == Charset::utf8);
      expect_fitted_as_on_its_width(art, width, charset,
                                    "round " + std::to_string(round) + (charset == Charset::utf8 ? ", UTF-8" : ""));
      if (HasFatalFailure()) return;
    }
  }
}

// What a terminal that takes blink for a bright background shows of a
// cell: its background bright where it blinks, the character not blinking.
std::pair<int, int> as_ice(int fg, int bg) {
  if (fg >= 16) return {fg - 16, bg < 8 ? bg + 8 : bg};
  return {fg, bg};
}

void expect_ice_shown(const std::string& art, const std::string& what) {
  test::ScreenModel blinking(kRows, 80, true);
  blinking.draw(art);
  for (const std::size_t piece : {art.size() + 1, std::size_t{1}, std::size_t{7}}) {
    IceColours ice;
    std::string out;
    for (std::size_t at = 0; at < art.size(); at += piece) ice.convert(std::string_view(art).substr(at, piece), out);
    ice.finish(out);
    test::ScreenModel bright(kRows, 80, true);
    bright.draw(out);
    for (int row = 1; row <= kRows; ++row) {
      ASSERT_EQ(bright.row_text(row), blinking.row_text(row)) << what << ", row " << row;
      for (int col = 1; col <= 80; ++col) {
        const auto [fg, bg] = as_ice(blinking.fg(row, col), blinking.bg(row, col));
        ASSERT_EQ(bright.fg(row, col), fg) << what << ", row " << row << ", column " << col << ", pieces of " << piece;
        ASSERT_EQ(bright.bg(row, col), bg) << what << ", row " << row << ", column " << col << ", pieces of " << piece;
      }
    }
  }
}

TEST(ArtProperty, IceArtShowsBrightBackgroundsWhereItBlinks) {
  bool ice_example = false;
  for (const Art& art : example_art()) {
    if (!art.ice) continue;
    ice_example = true;
    expect_ice_shown(art.bytes, art.name);
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(ice_example) << "examples/terminals/ICE.ANS";
  std::mt19937 random(43);
  for (int round = 0; round < 60; ++round) {
    expect_ice_shown(random_art(random, 3000, 80, false), "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace lumen
