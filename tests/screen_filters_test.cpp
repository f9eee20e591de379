// The streaming screen filters (art fitter, iCE colours, UTF-8 detector and
// mapper) scan their input in bulk. Whatever the bytes and however they are
// split, each gives the same bytes as fed a byte at a time; the UTF-8
// detector and mapper exactly what the filters as first written, a byte at
// a time, give (tests/support/reference_filters.h): on art made of every
// kind of token these filters
// treat apart, at widths from 1 up, fed whole, in pieces of a byte to a few
// hundred, and a byte at a time. The bulk scan itself gives the plain
// loop's masks with every width of compares the processor has.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "art/art_fitter.h"
#include "art/art_scan.h"
#include "art/ansi_tokenizer.h"
#include "art/ice_colours.h"
#include "art/utf8_art.h"
#include "tests/support/reference_filters.h"

namespace lumen {
namespace {

// Pieces whose lengths cycle through `lengths` (0 for the whole at once).
std::vector<std::string_view> pieces(std::string_view bytes, const std::vector<std::size_t>& lengths) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
    const std::size_t length = lengths[i % lengths.size()] == 0 ? bytes.size() : lengths[i % lengths.size()];
    out.push_back(bytes.substr(at, std::min(length, bytes.size() - at)));
    at += out.back().size();
  }
  return out;
}

const std::vector<std::vector<std::size_t>> kSplits = {{0}, {1}, {3, 61, 64, 65}, {127, 5, 200, 17, 300}, {4096}};

std::string fit(std::string_view art, int width, Charset encoding, const std::vector<std::size_t>& split) {
  ArtFitter fitter(width, encoding);
  std::string out;
  for (const std::string_view piece : pieces(art, split)) fitter.fit(piece, out);
  fitter.finish(out);
  return out;
}

template <typename Filter>
std::string convert(std::string_view art, const std::vector<std::size_t>& split) {
  Filter filter;
  std::string out;
  for (const std::string_view piece : pieces(art, split)) filter.convert(piece, out);
  filter.finish(out);
  return out;
}

// Art of `size` bytes or a little more, of tokens drawn at random: runs of
// characters (ASCII, CP437, UTF-8), every control, colours with and without
// blink, cursor moves of every kind with small and large numbers, private
// and intermediate sequences, strings, sequences cut off or too long.
std::string token_soup(std::mt19937& random, std::size_t size) {
  static const std::vector<std::string> kTokens = {
      "\r", "\n", "\r\n", "\b", "\t", "\v", "\f", std::string(1, '\0'), "\x07", "\x7f", "\x18", "\x1a",
      "\x1b", "\x1b" "7", "\x1b" "8", "\x1b" "c", "\x1b" "E", "\x1b" "D", "\x1b" "M", "\x1b(B", "\x1b\x1b[", "\x1b\x7f" "7",
      "\x1b[m", "\x1b[0m", "\x1b[1;31;44m", "\x1b[5;41m", "\x1b[25m", "\x1b[6m", "\x1b[49m", "\x1b[104m",
      "\x1b[38;5;5m", "\x1b[48;5;17m", "\x1b[5;48;2;1;2;3m", "\x1b[48:2::1:2:3m", "\x1b[05;041m", "\x1b[;5m",
      "\x1b[?33h", "\x1b[0;1 D", "\x1b[=5m", "\x1b[5 m",
      "\x1b[C", "\x1b[5C", "\x1b[200C", "\x1b[3a", "\x1b[D", "\x1b[9D", "\x1b[A", "\x1b[2B", "\x1b[d", "\x1b[e",
      "\x1b[G", "\x1b[40G", "\x1b[999G", "\x1b[7`", "\x1b[H", "\x1b[3;100H", "\x1b[;9f", "\x1b[2;3H", "\x1b[E",
      "\x1b[F", "\x1b[r", "\x1b[J", "\x1b[2J", "\x1b[K", "\x1b[s", "\x1b[u", "\x1b[@", "\x1b[3P", "\x1b[X",
      "\x1b[L", "\x1b[M", "\x1b[99999999C", "\x1b[1:2C",
      "\x1b]0;a title\x07", "\x1bP1$r\x1b\\", "\x1b_x\x1b[", "\x1b^\x1b" "7", "\x1bX\xdb\x07",
      "\x1b[3\xdb", "\x1b[5\r;41m", "\x1b[1\x1b[0m", "\x1b[2\n", "\x1b[" + std::string(70, '1') + "C",
      "\x1b[" + std::string(62, '5') + "m", "\x1b[" + std::string(61, '5') + "m",
      "\xef\xbb\xbf", "─", "═█▓", "é", "\xdb\xb1", "\xc3", "\xe2\x94", "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\xf5",
  };
  static const std::string kCharacters = "abcxyz0123456789 ;[m?\xb0\xb1\xb2\xdb\xdc\xdf\xc4\xcd\xba\xfe\xff";
  std::string art;
  while (art.size() < size) {
    if (random() % 3 == 0) {
      art += kTokens[random() % kTokens.size()];
    } else {
      const std::size_t run = random() % 2 ? random() % 12 : random() % 200;
      for (std::size_t i = 0; i < run; ++i) art += kCharacters[random() % kCharacters.size()];
    }
  }
  return art;
}

// Rows of colours and CP437 blocks, some a little longer than 80 columns,
// as bench/fit's screen.
std::string colour_rows(std::mt19937& random, std::size_t size) {
  std::string art;
  while (art.size() < size) {
    for (int column = 0; column < 79;) {
      art += "\x1b[" + std::to_string(random() % 2) + ";3" + std::to_string(random() % 8) + ";4" +
             std::to_string(random() % 8) + "m";
      const int run = 1 + static_cast<int>(random() % 12);
      art += std::string(static_cast<std::size_t>(run), random() % 2 ? '\xdb' : 'x');
      column += run;
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

struct Screen {
  std::string name, art;
};

std::vector<Screen> screens() {
  std::mt19937 random(17);
  std::vector<Screen> out;
  for (int i = 0; i < 60; ++i) out.push_back({"soup " + std::to_string(i), token_soup(random, 3000)});
  out.push_back({"colour rows", colour_rows(random, 20000)});
  return out;
}

// The machine's own scan (AVX-512, AVX2 or SSE2 on x86-64, each that this
// processor has) gives the plain loop's masks: every byte value at every
// place of the 64, beside every other class.
TEST(ScreenFilters, TheTokenizersScanGivesThePlainLoopsMasks) {
  using art_scan::Isa;
  std::vector<Isa> isas;
#ifdef LUMEN_ART_SCAN_X86
  isas.push_back(Isa::sse2);
  if (__builtin_cpu_supports("avx2")) isas.push_back(Isa::avx2);
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f")) isas.push_back(Isa::avx512);
#endif
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    unsigned char block[art_scan::kBlock];
    for (int i = 0; i < art_scan::kBlock; ++i) block[i] = static_cast<unsigned char>(random());
    block[round % art_scan::kBlock] = static_cast<unsigned char>(round % 256);
    for (const bool utf8 : {false, true}) {
      const art_scan::Masks plain = art_scan::masks_plain(block, utf8);
      for (const Isa isa : isas) {
        art_scan::Masks scan;
#ifdef LUMEN_ART_SCAN_X86
        if (isa == Isa::sse2) scan = art_scan::masks_sse2(block, utf8);
        if (isa == Isa::avx2) scan = art_scan::masks_avx2(block, utf8);
        if (isa == Isa::avx512) scan = art_scan::masks_avx512(block, utf8);
#endif
        SCOPED_TRACE("round " + std::to_string(round) + (utf8 ? ", UTF-8" : "") + ", isa " +
                     std::to_string(static_cast<int>(isa)));
        ASSERT_EQ(scan.escape, plain.escape);
        ASSERT_EQ(scan.bracket, plain.bracket);
        ASSERT_EQ(scan.middle, plain.middle);
        ASSERT_EQ(scan.intermediate, plain.intermediate);
        ASSERT_EQ(scan.marker, plain.marker);
        ASSERT_EQ(scan.final, plain.final);
        ASSERT_EQ(scan.carriage_return, plain.carriage_return);
        ASSERT_EQ(scan.line_feed, plain.line_feed);
        ASSERT_EQ(scan.sgr_end, plain.sgr_end);
        ASSERT_EQ(scan.text, plain.text);
        ASSERT_EQ(scan.columns, plain.columns);
      }
    }
  }
  // And the plain loop knows its classes.
  unsigned char bytes[art_scan::kBlock] = {0x1b, '[', 0x20, 0x3f, 'm', 0x08, 0x0d, 0x7f, 0x80, 0xbf, 0xc0, 0x1f, 0x40, 0x2f, 0x30};
  const art_scan::Masks cp437 = art_scan::masks_plain(bytes, false), utf8 = art_scan::masks_plain(bytes, true);
  EXPECT_EQ(cp437.escape, 0b1u);
  EXPECT_EQ(cp437.bracket, 0b10u);
  EXPECT_EQ(cp437.middle & 0x7fff, 0b110000000001100u);
  EXPECT_EQ(cp437.intermediate & 0x7fff, 0b010000000000100u);
  EXPECT_EQ(cp437.sgr_end, 0b10000u);
  EXPECT_EQ(cp437.text & 0x7fff, 0b111011100011110u);
  EXPECT_EQ(cp437.columns & 0x7fff, 0b111011100011110u);
  EXPECT_EQ(utf8.columns & 0x7fff, 0b111010000011110u);
}

// The fitter (a consumer to which colours are nothing, read in bulk where
// 64 bytes are left) gives the same bytes however the art is split, as fed
// a byte at a time, which never reads in bulk.
TEST(ScreenFilters, TheArtFitterGivesTheSameBytesInAnyPieces) {
  for (const Screen& screen : screens()) {
    for (const int width : {1, 4, 79, 80, 132}) {
      for (const auto encoding : {Charset::cp437, Charset::utf8}) {
        const std::string expected = fit(screen.art, width, encoding, {1});
        for (const auto& split : kSplits) {
          ASSERT_EQ(fit(screen.art, width, encoding, split), expected)
              << screen.name << ", width " << width << (encoding == Charset::utf8 ? ", UTF-8" : "")
              << ", pieces of " << split[0] << "...";
        }
      }
    }
  }
}

TEST(ScreenFilters, TheIceRewriterGivesTheSameBytesInAnyPieces) {
  for (const Screen& screen : screens()) {
    const std::string expected = convert<IceColours>(screen.art, {1});
    for (const auto& split : kSplits) {
      ASSERT_EQ(convert<IceColours>(screen.art, split), expected) << screen.name << ", pieces of " << split[0] << "...";
    }
  }
}

TEST(ScreenFilters, TheUtf8DetectorAndMapperGiveTheFirstOnesAnswers) {
  std::vector<Screen> all = screens();
  // UTF-8 art, long, and then spoilt near its end in different ways.
  std::string utf8_art;
  while (utf8_art.size() < 5000) utf8_art += "\x1b[1;34m┌──── Vireo ░▒▓█ ────┐\x1b[0m\r\n";
  all.push_back({"UTF-8 art", utf8_art});
  all.push_back({"UTF-8 art with a CP437 byte late", utf8_art + "\xdb" + utf8_art});
  all.push_back({"UTF-8 art cut short", utf8_art + "\xe2\x94"});
  all.push_back({"UTF-8 art and an end-of-file byte", utf8_art + "\x1a\xff"});
  all.push_back({"ASCII only", std::string(5000, 'a')});
  for (const Screen& screen : all) {
    const std::string expected = convert<reference::Utf8ToCp437>(screen.art, {0});
    for (const auto& split : kSplits) {
      reference::Utf8Detector first;
      Utf8Detector detector;
      first.feed(screen.art);
      for (const std::string_view piece : pieces(screen.art, split)) detector.feed(piece);
      EXPECT_EQ(detector.utf8(), first.utf8()) << screen.name << ", pieces of " << split[0] << "...";
      EXPECT_EQ(detector.decided(), first.decided()) << screen.name << ", pieces of " << split[0] << "...";
      ASSERT_EQ(convert<Utf8ToCp437>(screen.art, split), expected) << screen.name << ", pieces of " << split[0] << "...";
    }
  }
}

}  // namespace
}  // namespace lumen
