// The terminal's answers to the probe: its kind from CSI c, its size from
// the cursor report after CSI 999;999 H, taken out of the caller's typing.
#include "line/terminal_answers.h"

#include "art/cterm_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumen {
namespace {

TEST(TerminalAnswers, DeviceAttributes) {
  struct Case {
    const char* answer;
    std::optional<TerminalKind> kind;
    int major = 0, minor = 0;
  };
  const std::vector<Case> cases = {
      {"\x1b[=67;84;101;114;109;1;332c", TerminalKind::cterm, 1, 332},   // SyncTERM
      {"\x1b[=67;84;101;114;109;1;208c", TerminalKind::cterm, 1, 208},   // fTelnet
      {"\x1b[=67;84;101;114;109;1;332;7c", TerminalKind::cterm, 1, 332}, // a fork adds numbers
      {"\x1b[=67;84;101;114;109c", TerminalKind::cterm, 0, 0},
      {"\x1b[?1;2c", TerminalKind::vt},                                  // xterm, PuTTY, libvterm
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", TerminalKind::vt},
      {"\x1b[?62;22;52c", TerminalKind::vt},
      {"\x1b[?50;86;84;88c", TerminalKind::vt},                          // VTX
      {"\x1b[=73;99;121;84;101;114;109;1;0c", TerminalKind::other},      // IcyTerm
      {"\x1b[=67;84;101;114c", TerminalKind::other},
      {"\x1b[?c", TerminalKind::vt},
      {"\x1b[1;2c", std::nullopt},          // no marker
      {"\x1b[>0;136;0c", std::nullopt},     // secondary attributes
      {"\x1b[?1;2", std::nullopt},
      {"\x1b[?1;2;c;c", std::nullopt},
      {"\x1b[?123456c", std::nullopt},
      {"\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17c", std::nullopt},  // 17 numbers
      {"\x1b[24;80R", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto answer = parse_device_attributes(c.answer);
    ASSERT_EQ(answer.has_value(), c.kind.has_value()) << c.answer + 1;
    if (!answer) continue;
    EXPECT_EQ(answer->kind, *c.kind) << c.answer + 1;
    EXPECT_EQ(answer->cterm_major, c.major) << c.answer + 1;
    EXPECT_EQ(answer->cterm_minor, c.minor) << c.answer + 1;
  }
  EXPECT_EQ(parse_device_attributes("\x1b[?1;;2c")->parameters, (std::vector<int>{1, 0, 2}));
}

TEST(TerminalAnswers, TakenOutOfTyping) {
  std::string bytes = "ab\x1b[?1;2\x1b[?1;2cq\x1b[=67;84;101;114;109;1;332cz";
  const auto first = take_device_attributes(bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, TerminalKind::vt);
  EXPECT_EQ(bytes, "ab\x1b[?1;2q\x1b[=67;84;101;114;109;1;332cz");
  EXPECT_EQ(take_device_attributes(bytes)->kind, TerminalKind::cterm);
  EXPECT_EQ(bytes, "ab\x1b[?1;2qz");
  EXPECT_FALSE(take_device_attributes(bytes));
  EXPECT_EQ(bytes, "ab\x1b[?1;2qz");
}

TEST(TerminalAnswers, SizeFromTheReport) {
  EXPECT_EQ(size_from_report({37, 132}), (TerminalSize{132, 37}));
  EXPECT_EQ(size_from_report({25, 80}), (TerminalSize{80, 25}));
  EXPECT_EQ(size_from_report({998, 998}), (TerminalSize{998, 998}));
  EXPECT_FALSE(size_from_report({999, 999}));  // the cursor went where it was sent
  EXPECT_FALSE(size_from_report({24, 999}));
  EXPECT_FALSE(size_from_report({1000, 80}));
}

TEST(TerminalAnswers, ProbeAnswersInTheOrderAsked) {
  // A UTF-8 terminal of 120x40 answering all three, split anywhere, with typing around.
  const std::string sent = "x\x1b[5;2Ry\x1b[40;120R\x1b[?62;22cz";
  for (std::size_t split = 0; split <= sent.size(); ++split) {
    ProbeAnswers answers;
    std::string bytes = sent.substr(0, split);
    take_probe_answers(bytes, true, answers);
    EXPECT_EQ(probe_answered(answers, true), split == sent.size() - 1 || split == sent.size()) << split;
    bytes += sent.substr(split);
    take_probe_answers(bytes, true, answers);
    ASSERT_TRUE(probe_answered(answers, true)) << split;
    EXPECT_EQ(answers.charset_report, (CursorPosition{5, 2}));
    EXPECT_EQ(answers.size, (TerminalSize{120, 40}));
    EXPECT_EQ(answers.attributes->kind, TerminalKind::vt);
    EXPECT_EQ(bytes, "xyz") << split;
  }

  // Without the size asked the one report is the character set's; a
  // terminal that does not know CSI c leaves the probe unanswered.
  ProbeAnswers answers;
  std::string bytes = "\x1b[1;3R";
  take_probe_answers(bytes, false, answers);
  EXPECT_EQ(answers.charset_report, (CursorPosition{1, 3}));
  EXPECT_FALSE(answers.size_reported);
  EXPECT_FALSE(probe_answered(answers, false));
  bytes = "\x1b[=67;84;101;114;109;1;332c";
  take_probe_answers(bytes, false, answers);
  EXPECT_TRUE(probe_answered(answers, false));
}

// CTerm's own attributes (CSI < c), taken out of what the caller typed
// around them; whether fonts may be selected is a 5 among them.
TEST(TerminalAnswers, CtermAttributes) {
  struct Case {
    std::string bytes, left;
    std::optional<std::vector<int>> numbers;
  };
  const std::vector<Case> cases = {
      {"\x1b[<0;1;2;3;4;5;6;7;8c", "", std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"y\x1b[<0;2;7cn", "yn", std::vector<int>{0, 2, 7}},
      {"\x1b[<c", "", std::vector<int>{0}},
      {"\x1b[=67;84c", "\x1b[=67;84c", std::nullopt},
      {"\x1b[<0;x;2c", "\x1b[<0;x;2c", std::nullopt},
      {"\x1b[<0;1", "\x1b[<0;1", std::nullopt},
  };
  for (const Case& k : cases) {
    std::string bytes = k.bytes;
    EXPECT_EQ(take_cterm_attributes(bytes), k.numbers) << k.bytes;
    EXPECT_EQ(bytes, k.left) << k.bytes;
  }
}

// The SAUCE font names CTerm has a font for, letter case aside.
TEST(CtermFonts, FromSauceNames) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"IBM VGA", 0},           {"IBM VGA 850", 18},         {"IBM EGA43 866", 25},
      {"Amiga Topaz 1", 42},    {"Amiga Topaz 2+", 40},      {"amiga topaz 1+", 40},
      {"Amiga P0T-NOoDLE", 37}, {"Amiga mOsOul", 38},        {"Amiga MicroKnight+", 39},
      {"Amiga MicroKnight", 41}, {"C64 PETSCII shifted", 33}, {"Atari ATASCII", 36},
      {"IBM VGA 737", std::nullopt}, {"", std::nullopt},     {"Amiga Topaz", std::nullopt},
  };
  for (const auto& [name, font] : cases) EXPECT_EQ(cterm_font(name), font) << name;
  EXPECT_EQ(cterm_font_selection(40), "\x1b[0;40 D");
}

}  // namespace
}  // namespace lumen
