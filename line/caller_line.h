// The caller's line as the programs know it: where the caller is, how bytes
// travel on it and what the caller's terminal takes. Startup builds it once,
// from the options and what the host handed over; the terminal starts on it,
// completes it (what the terminal answered, a window size the client sends
// later) and hands it to the console, which draws by it. No I/O.
#pragma once

#include <optional>

#include "platform/terminal_types.h"

namespace lumen {

// What kind of terminal the caller has, by its answer to CSI c.
enum class TerminalKind {
  cterm,  // CSI = 67;84;101;114;109;revision c: "CTerm" in ASCII codes (SyncTERM and its kin)
  vt,     // CSI ? ... c: a DEC-style terminal (xterm, VTE, PuTTY, libvterm)
  other,  // CSI = ... c from another client (IcyTerm, say)
};

// What the door does with telnet on the line.
enum class TelnetMode {
  // The door is the telnet server of a raw socket: it greets the client,
  // answers its option requests and doubles every 0xFF byte it sends.
  negotiating,
  // A host in front of the door speaks telnet (and may write its own replies
  // into the door's input): command sequences are removed, never answered.
  strip_only,
};

struct CallerLine {
  int in = 0;             // the caller's input: stdin, or the caller's socket
  int out = 1;            // the caller's output: stdout, or that same socket
  bool socket = false;    // `in` is a socket, and `out` is the same descriptor
  // None: the bytes pass as they are (a socket given with --telnet=off, a
  // console under test).
  std::optional<TelnetMode> telnet;
  Charset charset = Charset::cp437;
  // --charset=auto: the terminal is asked at start, and `charset` is what it
  // answered.
  bool ask_terminal = false;
  // The window, once something told it: --size, the terminal's own answer,
  // the client (NAWS) or the host (the pty's size, a drop file).
  std::optional<TerminalSize> size;
  bool size_given = false;  // --size: nothing changes it
  std::optional<TerminalKind> kind;  // the terminal's answer, or the host's word for it
  // A CTerm-class terminal that said, asked at the start, that it selects
  // fonts (CSI Ps1 ; Ps2 SP D).
  bool selects_fonts = false;
  // Whether the caller's terminal takes ANSI (colours, cursor moves): --ansi,
  // else the drop file's word, else yes. Without it (a plain terminal, a
  // screen reader) the program's own screens go out as text alone and
  // screens without their escape sequences.
  bool ansi = true;
};

}  // namespace lumen
