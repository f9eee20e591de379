// UTF-8 screens: told from CP437 art (the demo board's screens, and CP437
// art that happens to hold valid UTF-8 pairs, among them), and mapped to
// CP437 for callers whose terminals take CP437.
#include "art/utf8_art.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "art/cp437.h"

namespace lumen {
namespace {

bool utf8(std::string_view screen, std::size_t piece = 0) {
  Utf8Detector detector;
  if (piece == 0) piece = screen.size() + 1;
  for (std::size_t at = 0; at < screen.size(); at += piece) detector.feed(screen.substr(at, piece));
  return detector.utf8();
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A UTF-8 screen as an editor that saves UTF-8 writes it.
const std::string kUtf8Art =
    "\x1b[0;1;34m┌────────────┐\r\n│\x1b[33m ▄▄▀▀ Vireo ░▒▓█ │\r\n\x1b[34m└────────────┘\x1b[0m\r\n";

TEST(Utf8Detector, TellsUtf8ArtFromCp437Art) {
  struct Case {
    const char* name;
    std::string screen;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"UTF-8 art", kUtf8Art, true},
      {"UTF-8 art with a SAUCE record after the end-of-file byte", kUtf8Art + "\x1aSAUCE00 \x82\xdb\xff", true},
      {"byte-order mark", "\xef\xbb\xbf" "plain text", true},
      {"byte-order mark before bytes no UTF-8 has", "\xef\xbb\xbf\xdb\xdb\xff", true},
      {"CP437 block and shade pairs, all valid UTF-8", "\x1b[1;33m\xdb\xb1\xdb\xb2\xdd\xb0\r\n\xdb\xb1\xdb\xb1\r\n", false},
      {"CP437 accents that read as UTF-8 letters", "Caf\xc3\xa9 \xd0\x91", false},
      {"a full block twice", "\xdb\xdb\xb1", false},
      {"a shade with no lead byte", " \xb0\xb1\xb2", false},
      {"C0", "\xc0\xaf", false},
      {"F5 and up", "\xe2\x94\x80\xf5\x80\x80\x80", false},
      {"a surrogate", "\xe2\x94\x80\xed\xa0\x80", false},
      {"cut short at the end", "\xe2\x94\x80\xe2\x94", false},
      {"only ASCII", "\x1b[2JHello\r\n", false},
      {"empty", "", false},
      {"UTF-8 art after a CP437 byte", "\xb0" + kUtf8Art, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8(c.screen), c.utf8) << c.name;
    for (std::size_t piece : {1, 2, 3, 7}) EXPECT_EQ(utf8(c.screen, piece), c.utf8) << c.name << ", pieces of " << piece;
  }
}

TEST(Utf8Detector, TheDemoBoardsScreensAreCp437) {
  int screens = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/board")) {
    if (entry.path().extension() != ".ANS") continue;
    ++screens;
    EXPECT_FALSE(utf8(read(entry.path()))) << entry.path();
  }
  EXPECT_GE(screens, 7);
}

TEST(Utf8Detector, LargeCp437ArtIsCp437) {
  // The CP437 form of the UTF-8 art above, repeated: blocks and shades side by side.
  std::string art;
  while (art.size() < 256 * 1024) art += cp437_from_utf8(kUtf8Art);
  EXPECT_FALSE(utf8(art, 128 * 1024));
  std::string utf8_art;
  while (utf8_art.size() < 256 * 1024) utf8_art += kUtf8Art;
  EXPECT_TRUE(utf8(utf8_art, 128 * 1024));
}

std::string mapped(std::string_view utf8_text, std::size_t piece = 0) {
  Utf8ToCp437 mapper;
  std::string out;
  if (piece == 0) piece = utf8_text.size() + 1;
  for (std::size_t at = 0; at < utf8_text.size(); at += piece) mapper.convert(utf8_text.substr(at, piece), out);
  mapper.finish(out);
  return out;
}

TEST(Utf8ToCp437, MapsThroughTheCp437Table) {
  struct Case {
    const char* name;
    std::string utf8, cp437;
  };
  const std::vector<Case> cases = {
      {"box, blocks and shades", "─│┌█▓▒░▀▄", "\xc4\xb3\xda\xdb\xb2\xb1\xb0\xdf\xdc"},
      {"letters and signs", "Café £ ñ α ∞", "Caf\x82 \x9c \xa4 \xe0 \xec"},
      {"escape sequences and controls unchanged", "\x1b[1;31m─\r\n\x07\x1b[0m", "\x1b[1;31m\xc4\r\n\x07\x1b[0m"},
      {"byte-order mark dropped", "\xef\xbb\xbf─x", "\xc4x"},
      {"a mark later is a character CP437 lacks", "x\xef\xbb\xbf", "x?"},
      {"characters CP437 lacks", "日本 ✓ 🎉", "?? ? ?"},
      {"a lead byte cut short", "\xe2\x94" "A", "?A"},
      {"a lone continuation byte", "a\xb1z", "a?z"},
      {"bytes no UTF-8 has", "\xc0\xaf\xff", "???"},
      {"a lead byte then a new character", "\xe2\x28\xa1", "?(?"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"cut short at the end", "x\xe2\x94", "x?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapped(c.utf8), c.cp437) << c.name;
    for (std::size_t piece : {1, 2, 5}) EXPECT_EQ(mapped(c.utf8, piece), c.cp437) << c.name << ", pieces of " << piece;
  }
}

TEST(Utf8ToCp437, TheArtComesBackAsItsCp437Form) {
  EXPECT_EQ(mapped(kUtf8Art), cp437_from_utf8(kUtf8Art));
  EXPECT_EQ(mapped("\xef\xbb\xbf" + kUtf8Art, 3), cp437_from_utf8(kUtf8Art));
}

// Each well-formed sequence by its length; everything else none.
TEST(Utf8SequenceLength, TakesOnlyWellFormedSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"ASCII", "a", 0},
      {"two bytes, é", "\xc3\xa9x", 2},
      {"three bytes, ─", "\xe2\x94\x80", 3},
      {"four bytes", "\xf0\x9f\x98\x80", 4},
      {"overlong two", "\xc1\xbf", 0},
      {"overlong three", "\xe0\x9f\xbf", 0},
      {"a surrogate", "\xed\xa0\x80", 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"cut short", "\xe2\x94", 0},
      {"a stray continuation byte", "\xb1", 0},
      {"CP437 block then shade", "\xdb\xb1", 2},
      {"CP437 two blocks", "\xdb\xdb", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_sequence_length(c.bytes), c.length) << c.name;
}

}  // namespace
}  // namespace lumen
