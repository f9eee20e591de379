// The key decoder: byte sequences in, PC keys out, no terminal and no clock.
#include "line/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumen {
namespace {

using std::chrono::milliseconds;

std::vector<Key> decode(std::string_view bytes, bool utf8 = false) {
  KeyDecoder decoder(utf8);
  decoder.feed(bytes);
  decoder.elapse(escape_timeout);
  std::vector<Key> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

Key ext(char scan) { return extended_key(scan); }

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoder, TranslatesSequencesAndBytes) {
  const std::vector<Case> cases = {
      {"letters", "aZ5", {"a", "Z", "5"}},
      {"up", "\x1b[A", {ext(72)}},
      {"up ss3", "\x1bOA", {ext(72)}},
      {"down", "\x1b[B", {ext(80)}},
      {"down ss3", "\x1bOB", {ext(80)}},
      {"right", "\x1b[C", {ext(77)}},
      {"left ss3", "\x1bOD", {ext(75)}},
      {"home variants", "\x1b[H\x1b[1~\x1b[7~\x1bOH", {ext(71), ext(71), ext(71), ext(71)}},
      {"end variants", "\x1b[F\x1b[4~\x1b[8~\x1bOF", {ext(79), ext(79), ext(79), ext(79)}},
      {"page keys", "\x1b[5~\x1b[6~", {ext(73), ext(81)}},
      {"insert delete", "\x1b[2~\x1b[3~", {ext(82), ext(83)}},
      {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
      {"f1 f5 f6 f10 csi", "\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {ext(59), ext(63), ext(64), ext(68)}},
      {"unknown sequence consumed whole", "\x1b[99~x\x1b[1;5Ay", {"x", "y"}},
      {"lone escape", "\x1b", {"\x1b"}},
      {"escape then letter", "\x1b" "q", {"\x1b", "q"}},
      {"cr lf is one enter", "\r\n", {"\r"}},
      {"cr nul is one enter", std::string("\r\0", 2), {"\r"}},
      {"cr nul lf is one enter", std::string("\r\0\n", 3), {"\r"}},
      {"lf alone is a key", "\n", {"\n"}},
      {"lf after a letter stays", "a\n", {"a", "\n"}},
      {"two enters", "\r\r\n", {"\r", "\r"}},
      {"nul bytes dropped", std::string("\0a\0\0b", 5), {"a", "b"}},
      {"high bytes pass without utf8", "\xdb\x80", {"\xdb", "\x80"}},
      {"control bytes pass", "\x08\x7f\x03", {"\x08", "\x7f", "\x03"}},
      {"sequence broken by a control byte", "\x1b[\r", {"\r"}},
      {"nul inside a sequence", std::string("\x1b\0[\0A", 5), {ext(72)}},
      {"nul inside a sequence then a letter", std::string("\x1b\0[A", 4) + "N", {ext(72), "N"}},
      {"nul inside a utf8 character is dropped alone", std::string("a\0b", 3), {"a", "b"}},
      {"device attributes report consumed whole", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28cn", {"n"}},
      {"cursor report consumed", "\x1b[24;80Ry", {"y"}},
      {"long parameters of a key still end at the final byte",
       "\x1b[" + std::string(200, '1') + "~z", {"z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, NulInsideUtf8CharacterIsDropped) {
  EXPECT_EQ(decode(std::string("\xc3\0\xa9", 3), true), std::vector<Key>{"\x82"});  // é
}

// A sequence that never reaches its final byte is given up at the limit,
// and what follows it is typed as usual.
TEST(KeyDecoder, EndlessSequenceIsGivenUpAtTheLimit) {
  KeyDecoder decoder;
  decoder.feed("\x1b[" + std::string(kSequenceLimit - 2, '5'));  // kSequenceLimit bytes in all
  EXPECT_FALSE(decoder.incomplete());
  decoder.feed("ok");
  EXPECT_EQ(decoder.next(), Key("o"));
  EXPECT_EQ(decoder.next(), Key("k"));
}

TEST(KeyDecoder, HoldsTellsWhetherACtrlCWaits) {
  KeyDecoder decoder;
  decoder.feed("ab");
  EXPECT_FALSE(decoder.holds_ctrl_c());
  decoder.feed("\x03" "c\x03");
  EXPECT_TRUE(decoder.holds_ctrl_c());
  EXPECT_EQ(decoder.next(), Key("a"));
  EXPECT_EQ(decoder.next(), Key("b"));
  EXPECT_EQ(decoder.next(), Key("\x03"));
  EXPECT_TRUE(decoder.holds_ctrl_c()) << "the second one still waits";
  EXPECT_EQ(decoder.next(), Key("c"));
  EXPECT_EQ(decoder.next(), Key("\x03"));
  EXPECT_FALSE(decoder.holds_ctrl_c());
}

// A flood fills the type-ahead and the rest is dropped, but for a Ctrl-C;
// once keys are taken there is room again.
TEST(KeyDecoder, TypeAheadIsBoundedButKeepsACtrlC) {
  KeyDecoder decoder;
  decoder.feed(std::string(kTypeAhead - 1, 'a') + "b" + std::string(1000, 'x'));
  EXPECT_FALSE(decoder.holds_ctrl_c());
  decoder.feed("x\x03x\x03\x03" + std::string(1000, 'x'));
  EXPECT_TRUE(decoder.holds_ctrl_c());
  std::string taken;
  while (auto key = decoder.next()) taken += *key;
  EXPECT_EQ(taken, std::string(kTypeAhead - 1, 'a') + "b\x03") << "one Ctrl-C after the keys kept";
  EXPECT_FALSE(decoder.holds_ctrl_c());
  decoder.feed("\x1b[Ayz");
  EXPECT_EQ(decoder.next(), extended_key(scan::up));
  EXPECT_EQ(decoder.next(), Key("y"));
  EXPECT_EQ(decoder.next(), Key("z"));
}

TEST(KeyDecoder, DecodesTypedUtf8ToCp437) {
  EXPECT_EQ(decode("\xc3\xa9", true), std::vector<Key>{"\x82"});          // é
  EXPECT_EQ(decode("\xe2\x96\x88", true), std::vector<Key>{"\xdb"});      // █
  EXPECT_EQ(decode("a\xe2\x82\xac" "b", true), (std::vector<Key>{"a", "b"}));  // € has no form
  EXPECT_EQ(decode("\xf0\x9f\x98\x80!", true), std::vector<Key>{"!"});    // emoji dropped
  EXPECT_EQ(decode("\xff\x80x", true), std::vector<Key>{"x"});            // not UTF-8 at all
  EXPECT_EQ(decode("\xc3" "x", true), std::vector<Key>{"x"});             // broken character
}

TEST(KeyDecoder, SequencesSplitAcrossWritesStillDecode) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  decoder.elapse(milliseconds(100));
  EXPECT_FALSE(decoder.next());
  EXPECT_TRUE(decoder.incomplete());
  decoder.feed("[");
  decoder.elapse(milliseconds(100));
  EXPECT_FALSE(decoder.next());
  decoder.feed("6~");
  EXPECT_EQ(decoder.next(), ext(81));
  EXPECT_FALSE(decoder.incomplete());
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  decoder.elapse(escape_timeout - milliseconds(1));
  EXPECT_FALSE(decoder.next());
  decoder.elapse(escape_timeout);
  EXPECT_EQ(decoder.next(), Key("\x1b"));
  EXPECT_FALSE(decoder.incomplete());
}

TEST(KeyDecoder, SplitUtf8CharacterCompletes) {
  KeyDecoder decoder(true);
  decoder.feed("\xe2\x96");
  EXPECT_FALSE(decoder.next());
  decoder.feed("\x80");
  EXPECT_EQ(decoder.next(), Key("\xdf"));  // ▀
}

}  // namespace
}  // namespace lumen
