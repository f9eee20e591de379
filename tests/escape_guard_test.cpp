// The board check's escape-sequence guard, in-process: a table of screen
// bytes and what libvterm is given of them, the line moves it marks, and the
// sequences it notes for terminals of the DOS era; and the same output
// whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checker/escape_guard.h"

namespace lumen::check {
namespace {

struct Guarded {
  std::string out;
  std::vector<std::size_t> quiet;
  std::optional<std::uint64_t> extended_colour_at, private_mode_at;
  std::string private_mode;
};

// `in` passed in pieces of `piece` bytes (0: at once).
Guarded guard(const std::string& in, std::size_t piece = 0) {
  EscapeGuard guard;
  Guarded result;
  if (piece == 0) piece = in.size() + 1;
  for (std::size_t at = 0; at < in.size(); at += piece) guard.pass(in.substr(at, piece), result.out, result.quiet);
  result.extended_colour_at = guard.extended_colour_at;
  result.private_mode_at = guard.private_mode_at;
  result.private_mode = guard.private_mode;
  return result;
}

TEST(EscapeGuard, WhatLibvtermIsGiven) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    std::vector<std::size_t> quiet = {};
  };
  const std::vector<Case> cases = {
      {"text and colours pass", "\x1b[1;33mHi\xdb\r\n", "\x1b[1;33mHi\xdb\r\n"},
      {"a cursor move passes", "\x1b[10;20Hx\x1b[2J", "\x1b[10;20Hx\x1b[2J"},
      {"40 parameters keep 16", "\x1b[" + std::string(40, ';') + "1m", "\x1b[" + std::string(15, ';') + "m"},
      {"a parameter of 30 digits keeps 9", "\x1b[" + std::string(30, '9') + "C", "\x1b[999999999C"},
      {"a title string is dropped", "a\x1b]0;title\x07" "b\x1b]2;more\x1b\\c", "abc"},
      {"a device control string is dropped", "\x1bPq#0;1\x1b\\x", "x"},
      {"the screen-filling test pattern is dropped", "\x1b#8x", "x"},
      {"a character set named like a sequence is dropped", "\x1b([x", "x"},
      {"a character set designation passes", "\x1b(Bx", "\x1b(Bx"},
      {"ESC within a sequence cancels it with CAN", "\x1b[12\x1b[3m", "\x1b[12\x18\x1b[3m"},
      {"CAN ends a sequence", "\x1b[12\x18x", "\x1b[12\x18x"},
      {"a control inside a sequence acts", "\x1b[1\r2H", "\x1b[1\r2H"},
      {"a byte of art cuts a sequence short, then is text", "\x1b[1\xdb" "2H", "\x1b[1\x18\xdb" "2H"},
      {"an OSC cut short by ESC: the sequence after it is drawn", "\x1b]0;t\x1b[5CX", "\x1b[5CX"},
      {"a sequence a terminal does nothing with is dropped", "a\x1b[5 1Cb\x1b[5?Cc", "abc"},
      {"a control inside an escape sequence goes before it", "\x1b(\nB", "\n\x1b(B"},
      {"a string cut short by CAN", "a\x1b]0;t\x18" "b", "a\x18" "b"},
      {"NUL and DEL after ESC are ignored", std::string("\x1b\x00\x7f[m", 5), "\x1b[m"},
      {"an escape sequence too long to hold is dropped, '[' with it",
       "\x1b" + std::string(70, '\x7f') + "[" + std::string(20, ';') + "2\xda", std::string(20, ';') + "2\xda"},
      {"line moves are marked", "\x1b[2M\x1b[L\x1b[3S\x1b[T", "\x1b[2M\x1b[L\x1b[3S\x1b[T", {3, 6, 10, 13}},
      {"a private sequence ending in M is no line move", "\x1b[?1M", "\x1b[?1M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Guarded whole = guard(c.in);
    EXPECT_EQ(whole.out, c.out);
    EXPECT_EQ(whole.quiet, c.quiet);
    for (std::size_t piece = 1; piece <= 3; ++piece) {
      EXPECT_EQ(guard(c.in, piece).out, c.out) << "in pieces of " << piece;
    }
  }
}

TEST(EscapeGuard, SequencesOfNewerTerminalsAreNoted) {
  struct Case {
    const char* name;
    std::string in;
    std::optional<std::uint64_t> extended_colour_at, private_mode_at;
    std::string private_mode = "";
  };
  const std::vector<Case> cases = {
      {"16 colours", "\x1b[0;1;33;44mx\x1b[5;37m", std::nullopt, std::nullopt},
      {"256 colours", "ab\x1b[38;5;196m", 2, std::nullopt},
      {"a 256-colour background after others", "\x1b[0m\x1b[1;48;5;17m", 4, std::nullopt},
      {"24-bit colours with colons", "\x1b[38:2::10:20:30m", 0, std::nullopt},
      {"24-bit colours with semicolons", "x\x1b[48;2;1;2;3m", 1, std::nullopt},
      {"38 and 5 in other sequences", "\x1b[38;5H\x1b[38m\x1b[5m\x1b[?38;5m\x1b[38;5 m", std::nullopt, std::nullopt},
      {"the first of two is noted", "\x1b[38;5;1m\x1b[48;5;2m", 0, std::nullopt},
      {"a private mode set", "x\x1b[?7h", std::nullopt, 1, "ESC[?7h"},
      {"a private mode reset", "\x1b[0m\x1b[?25l\x1b[?7h", std::nullopt, 4, "ESC[?25l"},
      {"a mode of ANSI.SYS is no private mode", "\x1b[=7h\x1b[7h", std::nullopt, std::nullopt},
      {"a private sequence that sets no mode", "\x1b[?6n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {0u, 1u, 2u}) {
      const Guarded g = guard(c.in, piece);
      EXPECT_EQ(g.extended_colour_at, c.extended_colour_at) << "in pieces of " << piece;
      EXPECT_EQ(g.private_mode_at, c.private_mode_at) << "in pieces of " << piece;
      EXPECT_EQ(g.private_mode, c.private_mode) << "in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace lumen::check
