// The ANSI tokenizer: a table of every kind of token and how each sequence
// ends or is cut short, each case fed whole, cut in two at every byte and
// fed a byte at a time; the same tokens read in bulk (64 bytes at a time)
// as a byte at a time, on random art in random pieces; and every byte of the
// art given back once, in order, by a consumer that copies its input the way
// the filters do (runs of the piece, sequences held across pieces).
#include "art/ansi_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {
namespace {

std::string shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += '<';
      out += kHex[b >> 4];
      out += kHex[b & 15];
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

// Writes each token as text, joining the runs of text and the parts of a
// string or too-long sequence that pieces split; checks as it goes that the
// tokens give every byte back (`copy`, kept as a filter keeps its output:
// runs of the piece appended lazily, held bytes from the tokens).
struct Recorder {
  static constexpr bool kColoursArePlain = false;
  Charset charset = Charset::cp437;
  std::string out;
  std::string copy;
  std::string text_run;
  int columns = 0;
  std::string part;  // a string's or too-long sequence's bytes so far
  const char* run = nullptr;  // the piece from here on is not yet in `copy`

  void flush_text() {
    if (text_run.empty()) return;
    out += "'" + shown(text_run) + "'";
    if (charset == Charset::utf8) out += std::to_string(columns);
    out += ' ';
    text_run.clear();
    columns = 0;
  }
  std::size_t text(const char* p, std::size_t n, std::uint64_t cols) {
    EXPECT_LE(n, 64u);
    EXPECT_GT(n, 0u);
    text_run.append(p, n);
    columns += std::popcount(cols);
    if (n < 64) {
      EXPECT_EQ(cols >> n, 0u) << "column bits past the run";
    }
    return n;
  }
  void control(const char* p, bool inside) {
    flush_text();
    out += (inside ? "{" : "<") + shown(std::string_view(p, 1)).substr(1, 2) + (inside ? "} " : "> ");
  }
  void sequence(const AnsiSequence& s) {
    flush_text();
    if (s.held) {
      // The held bytes left the last pieces out of `copy`: they come now.
      copy += s.bytes;
      run = s.end_in_piece;
    }
    using End = AnsiSequence::End;
    if (s.end == End::part || (!part.empty() && s.end != End::whole)) {
      part += s.bytes;
      if (s.end == End::part) return;
    }
    const std::string bytes = part.empty() ? std::string(s.bytes) : part;
    part.clear();
    if (s.end == End::whole && s.kind == AnsiSequence::Kind::csi) {
      out += "CSI[" + shown(s.parameters) + (s.intermediates.empty() ? "" : "|" + shown(s.intermediates)) + "]" +
             shown(std::string_view(reinterpret_cast<const char*>(&s.final), 1)) + (s.malformed ? "!" : "") + " ";
      return;
    }
    if (s.end == End::whole) {
      out += "ESC(" + shown(s.intermediates) + ")" + shown(std::string_view(reinterpret_cast<const char*>(&s.final), 1)) +
             " ";
      return;
    }
    const std::string why = s.end == End::last ? (s.final == 7 ? "BEL" : s.kind == AnsiSequence::Kind::string ? "ST" : "")
                            : s.cut_by == 0    ? "cut(end)"
                                               : "cut(" + shown(std::string_view(reinterpret_cast<const char*>(&s.cut_by), 1)) + ")";
    if (s.kind == AnsiSequence::Kind::string) {
      static const std::string kNames[] = {"OSC", "DCS", "SOS", "PM", "APC"};
      const std::string introducers = "]PX^_";
      std::string content = bytes.substr(2);
      if (s.end == End::last) content.resize(content.size() - (s.final == 7 ? 1 : 2));
      out += kNames[introducers.find(static_cast<char>(s.introducer))] + "\"" + shown(content) + "\"/" + why + " ";
      return;
    }
    const std::string kind = s.kind == AnsiSequence::Kind::csi ? "csi" : "esc";
    if (s.end == End::last) {
      out += "LONG-" + kind + "\"" + shown(bytes) + "\" ";
    } else {
      out += "CUT-" + kind + "\"" + shown(bytes) + "\"/" + why + " ";
    }
  }
};

constexpr std::size_t kEmpty = ~std::size_t{0};

// The tokens of `art` fed in pieces of the given lengths (cycled; 0: the
// rest; kEmpty: a piece of no bytes).
std::string tokens(std::string_view art, const std::vector<std::size_t>& lengths, Charset charset = Charset::cp437,
                   art_scan::Isa isa = art_scan::best_isa()) {
  AnsiTokenizer tokenizer(charset, isa);
  Recorder recorder;
  recorder.charset = charset;
  for (std::size_t at = 0, i = 0; at < art.size(); ++i) {
    const std::size_t wanted = lengths[i % lengths.size()];
    const std::string_view piece =
        wanted == kEmpty ? art.substr(at, 0) : art.substr(at, wanted == 0 ? std::string_view::npos : wanted);
    recorder.run = piece.data();
    EXPECT_EQ(tokenizer.read(piece, recorder), piece.size());
    recorder.copy.append(recorder.run, piece.data() + piece.size() - tokenizer.held_in_piece());
    at += piece.size();
  }
  tokenizer.finish(recorder);
  recorder.flush_text();
  EXPECT_EQ(recorder.copy, art) << "the tokens do not give the art back";
  if (!recorder.out.empty()) recorder.out.pop_back();
  return recorder.out;
}

struct Case {
  const char* name;
  std::string art, expected;
};

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"text", "Lumen \xdb\xb1", "'Lumen <db><b1>'"},
      {"every C0 control and DEL", std::string("\0\a\b\t\n\v\f\r\x0e\x1f\x7f", 11),
       "<00> <07> <08> <09> <0a> <0b> <0c> <0d> <0e> <1f> <7f>"},
      {"CAN and SUB alone are controls", "a\x18" "b\x1a", "'a' <18> 'b' <1a>"},
      {"an escape sequence", "\x1b" "7x\x1b" "c", "ESC()7 'x' ESC()c"},
      {"an escape sequence with intermediates", "\x1b(B\x1b#8\x1b([", "ESC(()B ESC(#)8 ESC(()["},
      {"a CSI sequence", "\x1b[1;33mA\x1b[H", "CSI[1;33]m 'A' CSI[]H"},
      {"a private marker and intermediates", "\x1b[?25l\x1b[0;1 D\x1b[=5m", "CSI[?25]l CSI[0;1| ]D CSI[=5]m"},
      {"sub-parameters", "\x1b[38:2::1:2:3m", "CSI[38:2::1:2:3]m"},
      {"a parameter after an intermediate does nothing", "\x1b[5 1C", "CSI[5| ]C!"},
      {"a private marker after the first byte does nothing", "\x1b[5?C\x1b[?5?C", "CSI[5?]C! CSI[?5?]C!"},
      {"a control inside a CSI sequence acts, the sequence goes on", "\x1b[5\r;41m", "{0d} CSI[5;41]m"},
      {"NUL and DEL inside a sequence", std::string("\x1b\0\x7f[m", 5), "{00} {7f} CSI[]m"},
      {"a control inside an escape sequence", "\x1b(\nB", "{0a} ESC(()B"},
      {"ESC cuts a CSI sequence short and begins the next", "\x1b[12\x1b[3m", "CUT-csi\"<1b>[12\"/cut(<1b>) CSI[3]m"},
      {"CAN cuts a sequence short", "\x1b[12\x18x", "CUT-csi\"<1b>[12\"/cut(<18>) <18> 'x'"},
      {"SUB cuts a sequence short", "\x1b(\x1ax", "CUT-esc\"<1b>(\"/cut(<1a>) <1a> 'x'"},
      {"a byte of art cuts a sequence short and is text", "\x1b[3\xdb" "b", "CUT-csi\"<1b>[3\"/cut(<db>) '<db>b'"},
      {"a byte of art after ESC", "\x1b\xdbx", "CUT-esc\"<1b>\"/cut(<db>) '<db>x'"},
      {"ESC ESC", "\x1b\x1b" "7", "CUT-esc\"<1b>\"/cut(<1b>) ESC()7"},
      {"a lone ESC at the end", "ab\x1b", "'ab' CUT-esc\"<1b>\"/cut(end)"},
      {"a CSI sequence cut off by the end", "\x1b[1;3", "CUT-csi\"<1b>[1;3\"/cut(end)"},
      {"OSC ended by BEL", "\x1b]0;a title\x07x", "OSC\"0;a title\"/BEL 'x'"},
      {"OSC ended by ST", "\x1b]2;t\x1b\\x", "OSC\"2;t\"/ST 'x'"},
      {"DCS, SOS, PM, APC", "\x1bP1$r\x1b\\\x1bXs\x07\x1b^p\x07\x1b_a\x1b\\",
       "DCS\"1$r\"/ST SOS\"s\"/BEL PM\"p\"/BEL APC\"a\"/ST"},
      {"a string holds controls and bytes of art", "\x1b]a\r\n\xdb\x07", "OSC\"a<0d><0a><db>\"/BEL"},
      {"an OSC cut short by ESC keeps that ESC", "\x1b]0;t\x1b[5CX", "OSC\"0;t\"/cut(<1b>) CSI[5]C 'X'"},
      {"a string cut short by CAN", "\x1bPq\x18x", "DCS\"q\"/cut(<18>) <18> 'x'"},
      {"a string cut short by SUB", "\x1b]0\x1ax", "OSC\"0\"/cut(<1a>) <1a> 'x'"},
      {"a string cut off by the end", "\x1b_abc", "APC\"abc\"/cut(end)"},
      {"a string's ESC at the end", "\x1b]0;t\x1b", "OSC\"0;t\"/cut(end) CUT-esc\"<1b>\"/cut(end)"},
      {"ESC ESC inside a string", "\x1b]0\x1b\x1b\\", "OSC\"0\"/cut(<1b>) CUT-esc\"<1b>\"/cut(<1b>) ESC()\\"},
      {"a CSI sequence of 64 bytes is whole", "\x1b[" + std::string(61, '1') + "C",
       "CSI[" + std::string(61, '1') + "]C"},
      {"one longer is too long to read", "\x1b[" + std::string(62, '1') + "Cx",
       "LONG-csi\"<1b>[" + std::string(62, '1') + "C\" 'x'"},
      {"a too-long sequence cut short", "\x1b[" + std::string(70, ';') + "\x1b" "7",
       "CUT-csi\"<1b>[" + std::string(70, ';') + "\"/cut(<1b>) ESC()7"},
      {"a control inside a too-long sequence", "\x1b[" + std::string(63, '2') + "\r5m",
       "{0d} LONG-csi\"<1b>[" + std::string(63, '2') + "<0d>5m\""},
      {"a too-long escape sequence", "\x1b" + std::string(64, '(') + "B",
       "LONG-esc\"<1b>" + std::string(64, '(') + "B\""},
      {"ESC and too many controls: the next byte ends it, '[' too", "\x1b" + std::string(63, '\x7f') + "[1m",
       repeated("{7f} ", 63) + "LONG-esc\"<1b>" + repeated("<7f>", 63) + "[\" '1m'"},
  };
  return table;
}

TEST(AnsiTokenizer, EveryKindOfTokenCutAnywhere) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens(c.art, {0}), c.expected) << "whole";
    EXPECT_EQ(tokens(c.art, {1}), c.expected) << "a byte at a time";
    for (std::size_t cut = 1; cut < c.art.size(); ++cut) {
      ASSERT_EQ(tokens(c.art, {cut, 0}), c.expected) << "cut at " << cut;
      ASSERT_EQ(tokens(c.art, {cut, kEmpty, 0}), c.expected) << "cut at " << cut << ", an empty piece there";
    }
    // Among runs of text, so that the bulk path reads it.
    const std::string around = std::string(70, 'a') + c.art + std::string(140, 'z');
    EXPECT_EQ(tokens(around, {0}), tokens(around, {1})) << "in bulk";
  }
}

TEST(AnsiTokenizer, Utf8CharactersTakeOneColumnEach) {
  EXPECT_EQ(tokens("─═█▓x", {0}, Charset::utf8), "'<e2><94><80><e2><95><90><e2><96><88><e2><96><93>x'5");
  EXPECT_EQ(tokens("─═█▓x", {1}, Charset::utf8), "'<e2><94><80><e2><95><90><e2><96><88><e2><96><93>x'5");
  // A character of UTF-8 cuts a sequence short all the same.
  EXPECT_EQ(tokens("\x1b[1é", {0}, Charset::utf8), "CUT-csi\"<1b>[1\"/cut(<c3>) '<c3><a9>'1");
  std::string wide;
  for (int i = 0; i < 50; ++i) wide += "é▒\x1b[1;3" + std::to_string(i % 8) + "m";
  EXPECT_EQ(tokens(wide, {0}, Charset::utf8), tokens(wide, {1}, Charset::utf8));
}

// Art of `size` bytes or a little more, of tokens drawn at random.
std::string token_soup(std::mt19937& random, std::size_t size) {
  static const std::vector<std::string> kTokens = {
      "\r", "\n", "\r\n", "\b", "\t", std::string(1, '\0'), "\x07", "\x7f", "\x18", "\x1a", "\x1b", "\x1b" "7",
      "\x1b(B", "\x1b\x1b[", "\x1b\x7f" "7", "\x1b[m", "\x1b[0m", "\x1b[1;31;44m", "\x1b[5;41m", "\x1b[?33h",
      "\x1b[0;1 D", "\x1b[=5m", "\x1b[5 m", "\x1b[5 1m", "\x1b[3;100H", "\x1b[2J", "\x1b[48:2::1:2:3m",
      "\x1b]0;a title\x07", "\x1bP1$r\x1b\\", "\x1b_x\x1b[", "\x1b^\x1b" "7", "\x1bX\xdb\x07", "\x1b]", "\x1b]0;\x1b",
      "\x1b[3\xdb", "\x1b[5\r;41m", "\x1b[1\x1b[0m", "\x1b[2\n", "\x1b[" + std::string(70, '1') + "C",
      "\x1b[" + std::string(61, '5') + "m", "\x1b[" + std::string(62, '5') + "m", "─", "é", "\xdb\xb1", "\xc3",
  };
  static const std::string kCharacters = "abcxyz0123456789 ;[m?\xb0\xb1\xdb\xdc\xfe\xff";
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

// Every width of compares the bulk path may read with on this processor.
std::vector<art_scan::Isa> isas() {
  std::vector<art_scan::Isa> out = {art_scan::Isa::plain};
#ifdef LUMEN_ART_SCAN_X86
  out.push_back(art_scan::Isa::sse2);
  if (__builtin_cpu_supports("avx2")) out.push_back(art_scan::Isa::avx2);
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f")) out.push_back(art_scan::Isa::avx512);
#endif
  return out;
}

TEST(AnsiTokenizer, TheBulkPathGivesWhatAByteAtATimeGives) {
  std::mt19937 random(29);
  const std::vector<std::vector<std::size_t>> splits = {{0}, {3, 61, 64, 65}, {127, 5, 200, 17, 300}, {4096}};
  for (int round = 0; round < 40; ++round) {
    const std::string art = token_soup(random, 4000);
    for (const Charset charset : {Charset::cp437, Charset::utf8}) {
      const std::string expected = tokens(art, {1}, charset);
      for (const art_scan::Isa isa : isas()) {
        for (const auto& split : splits) {
          ASSERT_EQ(tokens(art, split, charset, isa), expected)
              << "round " << round << ", isa " << static_cast<int>(isa) << ", pieces of " << split[0] << "...";
        }
      }
    }
  }
}

// A consumer to which colours mean nothing gets whole SGR sequences inside
// its runs of text, their bytes taking no column; everything else as before.
struct PlainColours {
  static constexpr bool kColoursArePlain = true;
  std::string out;
  int columns = 0;
  std::size_t text(const char* p, std::size_t n, std::uint64_t cols) {
    out.append(p, n);
    columns += std::popcount(cols);
    return n;
  }
  void control(const char* p, bool inside) {
    if (!inside) out += *p;
  }
  void sequence(const AnsiSequence& s) { out += "[" + std::string(s.bytes) + "]"; }
};

TEST(AnsiTokenizer, ColoursInsideRunsForAConsumerToWhichTheyAreNothing) {
  const std::string row = "\x1b[0;1;33;44m" + std::string(20, '\xdb') + "\x1b[32mab\x1b[?7h\r\n";
  std::string art;
  for (int i = 0; i < 8; ++i) art += row;
  for (const art_scan::Isa isa : isas()) {
    SCOPED_TRACE(static_cast<int>(isa));
    AnsiTokenizer tokenizer(Charset::cp437, isa);
    PlainColours plain;
    tokenizer.read(art, plain);
    tokenizer.finish(plain);
    EXPECT_EQ(plain.columns, 8 * 22);
    // The first rows are read in bulk: colours inside the runs, the private mode a sequence of its own.
    EXPECT_EQ(plain.out.substr(0, row.size() + 2),
              "\x1b[0;1;33;44m" + std::string(20, '\xdb') + "\x1b[32mab[\x1b[?7h]\r\n");
  }
}

// A consumer that stops in a run of text: read() returns there, and the
// rest given again reads on as if never stopped.
struct Stopper {
  static constexpr bool kColoursArePlain = false;
  std::size_t left;
  std::string out;
  std::size_t text(const char* p, std::size_t n, std::uint64_t) {
    const std::size_t taken = std::min(n, left);
    left -= taken;
    out.append(p, taken);
    return taken;
  }
  void control(const char* p, bool) { out += *p; }
  void sequence(const AnsiSequence& s) { out += s.bytes; }
};

TEST(AnsiTokenizer, AConsumerStopsInARunOfText) {
  std::string art;
  for (int i = 0; i < 20; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\r\n";
  for (const std::size_t at : {1u, 5u, 40u, 90u}) {
    AnsiTokenizer tokenizer;
    Stopper stopper{at, {}};
    const std::size_t read = tokenizer.read(art, stopper);
    EXPECT_LT(read, art.size());
    EXPECT_EQ(stopper.out, art.substr(0, read));
    stopper.left = art.size();
    EXPECT_EQ(tokenizer.read(std::string_view(art).substr(read), stopper), art.size() - read);
    EXPECT_EQ(stopper.out, art) << "stopped after " << at;
  }
}

TEST(AnsiTokenizer, ParametersOneAtATime) {
  AnsiParameters list{"1;;31;65536;4x"};
  std::vector<int> numbers;
  while (list.more) numbers.push_back(ansi_number(list.next()));
  EXPECT_EQ(numbers, (std::vector<int>{1, 0, 31, 65535, -1}));
}

}  // namespace
}  // namespace lumen
