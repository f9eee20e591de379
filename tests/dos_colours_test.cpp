// The DOS colours for a UTF-8 caller: every reset light grey on black, the
// default colours the DOS ones, SGR sequences rewritten byte for byte and
// nothing else touched; the same however the art is split.
#include "art/dos_colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumen {
namespace {

std::string converted(std::string_view art, std::size_t piece = 0) {
  DosColours dos;
  std::string out;
  if (piece == 0) piece = art.size() + 1;
  for (std::size_t at = 0; at < art.size(); at += piece) dos.convert(art.substr(at, piece), out);
  dos.finish(out);
  return out;
}

TEST(DosColours, ResetsAndDefaultsBecomeLightGreyOnBlack) {
  struct Case {
    const char* name;
    std::string art, expected;
  };
  const std::vector<Case> cases = {
      {"a reset", "\x1b[0mA", "\x1b[0;37;40mA"},
      {"an empty SGR", "\x1b[mA", "\x1b[0;37;40mA"},
      {"a reset among colours", "\x1b[0;1;33;44m", "\x1b[0;37;40;1;33;44m"},
      {"an empty parameter is a reset", "\x1b[;5m\x1b[1;m", "\x1b[0;37;40;5m\x1b[1;0;37;40m"},
      {"leading zeros", "\x1b[00;31m", "\x1b[0;37;40;31m"},
      {"the default colours", "\x1b[39m\x1b[49m\x1b[1;39;49m", "\x1b[37m\x1b[40m\x1b[1;37;40m"},
      {"no reset: unchanged", "\x1b[1;31;44mA\x1b[5m", "\x1b[1;31;44mA\x1b[5m"},
      {"the numbers of 256-colour and 24-bit colours", "\x1b[38;5;0m\x1b[48;2;0;39;49m\x1b[38;5;0;0m",
       "\x1b[38;5;0m\x1b[48;2;0;39;49m\x1b[38;5;0;0;37;40m"},
      {"sub-parameters", "\x1b[38:2::0:0:0m\x1b[48:5:0m", "\x1b[38:2::0:0:0m\x1b[48:5:0m"},
      {"private and intermediate sequences", "\x1b[?0m\x1b[0 m\x1b[0J", "\x1b[?0m\x1b[0 m\x1b[0J"},
      {"strings and text", "\x1b]0;\x07\x1bP0m\x1b\\0m", "\x1b]0;\x07\x1bP0m\x1b\\0m"},
      {"a control inside a reset goes before it", "\x1b[0\r;1m", "\r\x1b[0;37;40;1m"},
      {"a sequence cut short passes", "\x1b[0\x1b[1m", "\x1b[0\x1b[1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(converted(c.art), c.expected) << "whole";
    EXPECT_EQ(converted(c.art, 1), c.expected) << "a byte at a time";
    EXPECT_EQ(converted(c.art, 3), c.expected) << "in pieces of 3";
  }
}

TEST(DosColours, AnUnchangedPieceGoesOnWithoutACopy) {
  DosColours dos;
  std::string room;
  const std::string art = "\x1b[1;31mA\x1b[44mB" + std::string(200, 'x');
  const std::string_view out = dos.convert_piece(art, room);
  EXPECT_EQ(out, art);
  EXPECT_EQ(out.data(), art.data()) << "the piece itself";
  const std::string reset = "ab\x1b[mcd";
  EXPECT_EQ(dos.convert_piece(reset, room), "ab\x1b[0;37;40mcd");
}

}  // namespace
}  // namespace lumen
