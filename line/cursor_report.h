// The terminal's cursor position report, and the probe of the caller's
// character set that is built on it. No I/O and no clock.
//
// A terminal answers CSI 6n (ESC [ 6 n, "report the cursor position") with
// ESC [ row ; column R, both counted from 1 (ECMA-48 CPR).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "line/caller_line.h"

namespace lumen {

struct CursorPosition {
  int row = 0;
  int column = 0;
  bool operator==(const CursorPosition&) const = default;
};

// The position in one whole report, ESC [ row ; column R with both numbers
// given as digits, from 1 to 65535; anything else is no report.
std::optional<CursorPosition> parse_cursor_report(std::string_view sequence);

// No report is longer: ESC [ 65535 ; 65535 R.
inline constexpr std::size_t kLongestCursorReport = 14;

// Takes the first whole report that starts at `from` or later out of `bytes`
// (what a terminal sent, its caller's typing around the report included) and
// leaves the rest in place.
std::optional<CursorPosition> take_cursor_report(std::string& bytes, std::size_t from = 0);

// The character set probe. From column 1 it prints é as UTF-8 (the two bytes
// C3 A9) and asks where the cursor is; then it blanks the two cells it may
// have drawn and goes back to column 1, so nothing of it stays on the screen.
// A UTF-8 terminal draws one character and reports column 2. A CP437
// terminal draws the two bytes as two characters (├⌐) and reports column 3,
// and so does a UTF-8 terminal behind a host that converts the door's CP437
// for it: in both cases CP437 is what the caller should be sent.
inline constexpr std::string_view kCharsetProbe = "\r\xc3\xa9\x1b[6n\r  \r";

// How long to wait for the probe's report before taking CP437.
inline constexpr std::chrono::milliseconds kCharsetProbeWait{500};

// What the probe's report (or its absence) says: UTF-8 for column 2,
// otherwise CP437.
Charset charset_from_probe(std::optional<CursorPosition> report);

}  // namespace lumen
