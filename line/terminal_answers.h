// What a caller's terminal answers about itself: its kind (the device
// attributes answer to CSI c) and its size (the cursor position report after
// the cursor was sent to row 999, column 999, where a terminal stops it at
// its last row and column). No I/O and no clock; the answers are taken out
// of what the terminal sent, the caller's typing around them kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/cursor_report.h"

namespace lumen {

// Primary device attributes: "what are you?"
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// Saves the cursor, sends it to the far corner, asks where it is and puts it
// back. Both saves are sent: DEC terminals know ESC 7 / ESC 8, ANSI.SYS and
// CTerm CSI s / CSI u; a terminal ignores the pair it does not know, and
// restoring the same place twice changes nothing.
inline constexpr std::string_view kSizeProbe = "\x1b" "7\x1b[s\x1b[999;999H\x1b[6n\x1b[u\x1b" "8";

// CTerm's own device attributes: what the client can do. Asked only of a
// terminal that answered as CTerm-class.
inline constexpr std::string_view kCtermAttributesQuery = "\x1b[<c";

// CTerm's answer says the current font may be selected (CSI Ps1 ; Ps2 SP D).
inline constexpr int kCtermSelectsFonts = 5;

struct DeviceAttributes {
  TerminalKind kind = TerminalKind::vt;
  std::vector<int> parameters;  // as sent, 0 for an empty one
  // CTerm's revision, the two numbers after "CTerm" (1;332 is 1.332); 0 and
  // 0 when not CTerm. A fork may send more numbers after them.
  int cterm_major = 0, cterm_minor = 0;
  bool operator==(const DeviceAttributes&) const = default;
};

// The answer in one whole sequence: ESC [ ? or =, numbers of up to five
// digits separated by ';' (16 at most), and 'c'. Anything else is no answer.
std::optional<DeviceAttributes> parse_device_attributes(std::string_view sequence);

// Takes the first whole answer out of `bytes` and leaves the rest in place.
std::optional<DeviceAttributes> take_device_attributes(std::string& bytes);

// The numbers of the first whole answer to kCtermAttributesQuery in `bytes`
// (ESC [ < numbers c), taken out; the rest left in place.
std::optional<std::vector<int>> take_cterm_attributes(std::string& bytes);

// The size a report after kSizeProbe gives: its column and row. A report of
// column or row 999 or more is no size: that terminal did not stop the
// cursor at an edge (a log, a terminal without bounds).
std::optional<TerminalSize> size_from_report(CursorPosition report);

// The answers of one probe that asked, in this order, the character set
// (kCharsetProbe), the size when `size_asked` (kSizeProbe) and the device
// attributes (kDeviceAttributesQuery). Terminals answer in the order they
// are asked, so the first cursor report is the character set's and the
// second the size's.
struct ProbeAnswers {
  std::optional<CursorPosition> charset_report;
  std::optional<TerminalSize> size;
  bool size_reported = false;  // the size's report came, whether it gave a size or not
  std::optional<DeviceAttributes> attributes;
};

// Takes out of `bytes` the answers that have come so far and are not yet in
// `answers`, leaving the caller's typing in place. Call it again as more
// bytes come.
void take_probe_answers(std::string& bytes, bool size_asked, ProbeAnswers& answers);

// Every answer is in. The device attributes were asked last; a terminal that
// does not know CSI c never answers it, so the wait ends by its bound then.
bool probe_answered(const ProbeAnswers& answers, bool size_asked);

}  // namespace lumen
