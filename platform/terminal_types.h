// What a caller's terminal shows and how big it is: the plain types every
// layer above shares. No I/O.
#pragma once

namespace lumen {

// The character set a terminal shows, or a screen file is written in.
enum class Charset { cp437, utf8 };

// A terminal's size in character cells. A dimension of 0 is one nobody told.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

}  // namespace lumen
