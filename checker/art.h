// What a screen file looks like to a caller: drawn by a terminal emulator
// (libvterm) from the bytes TYPE sends, and what lies after them.
#pragma once

#include <cstdint>
#include <optional>

#include "common/sauce.h"

namespace lumen::check {

// The width and height a caller's screen has: the widest the art may be,
// and the most rows a host of either usual height shows without scrolling.
constexpr int kScreenColumns = 80;
constexpr int kShortScreenRows = 24;
constexpr int kScreenRows = 25;
// The farthest a row is followed: art reaching it is far past any caller's
// screen, and takes at least that much.
constexpr int kMostColumnsDrawn = 4096;

struct ArtFacts {
  std::uint64_t size = 0;
  std::optional<Sauce> sauce;
  // Where TYPE stops: the offset of the first 0x1A byte, if any.
  std::optional<std::uint64_t> end_mark;
  // Bytes after that 0x1A that are neither the SAUCE record (with its
  // comment block) nor further 0x1A bytes: hidden from callers.
  std::uint64_t stray = 0;
  // A SAUCE record with no 0x1A before it, so TYPE shows its bytes. The
  // rows and columns below are the art's alone: the record is not drawn.
  bool record_shown = false;
  // Drawn on an 80x25 terminal, the rows scrolled off its top counted: the
  // rows the screen takes, wrapped rows and a last line end included (the
  // row the cursor is left on counts, since reaching it scrolls a full
  // screen).
  int rows = 0;
  int drawn_rows = 0;  // the same without the cursor: down to the lowest character
  // Each run of characters followed past the wraps of the 80 columns, as a
  // terminal wide enough would draw it: the last column a run reaches, and
  // the first row (from 1) whose run goes past column 80.
  int width = 0;
  int first_wide_row = 0;
  // Some character is drawn with the blink attribute.
  bool blink = false;
};

// Reads the file open on `fd` from its start to its end (the descriptor is
// left open) and draws the part TYPE shows, up to a SAUCE record.
ArtFacts examine_art(int fd);

}  // namespace lumen::check
