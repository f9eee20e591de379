// The command interpreter's one command: TYPE, which copies a file to the
// caller's terminal. No shell is ever started.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "line/caller_line.h"
#include "platform/name_lookup.h"

namespace lumen {

// How TYPE draws a screen: the caller's terminal as the line knows it when
// the screen starts, and what TYPE may do to the art for it. All off, the
// bytes go out as they are, only the character set's own conversion done.
struct ScreenOptions {
  Charset charset = Charset::cp437;
  TerminalSize size;                  // a dimension of 0: untold
  std::optional<TerminalKind> kind;   // none: the terminal did not say
  // On a terminal wider than the art (80 columns, or the width its SAUCE
  // record gives when the terminal has room for it) the art is broken into
  // rows where its own terminal would wrap it (see ArtFitter).
  bool fit = false;
  // A screen whose SAUCE record asks for iCE colours gets bright
  // backgrounds where it blinks: CTerm's switch around it for a CP437 caller
  // whose terminal may take it, the art's SGR sequences rewritten for UTF-8.
  bool ice = false;
  // UTF-8 art is told from CP437 art: sent as it is to a UTF-8 caller,
  // mapped to CP437 for the others.
  bool utf8_art = false;
  // A screen whose SAUCE record names a font the caller's CTerm-class
  // terminal has (and says it selects) is shown in that font; font 0 comes
  // back at the next clear screen and on every way out.
  bool fonts = false;
  bool terminal_selects_fonts = false;  // the line's word
  // The caller's terminal takes no ANSI: a screen is shown from its
  // plain-text twin (the same name with .ASC) where the board has one, and
  // either way as its text alone (see PlainText); nothing else is done to it.
  bool plain = false;
  // For a caller whose terminal takes UTF-8, a screen's resets and default
  // colours are DOS's light grey on black (see DosColours).
  bool dos_colours = false;
  // A screen taller than the caller's terminal that only scrolls stops at
  // each terminal-full, with a prompt on the bottom row (see PageBreaks).
  bool page = false;
};

// `chosen`'s choices with the caller's terminal as the line knows it now: a
// window size the client sent since the last screen counts from the next.
ScreenOptions for_this_screen(const ScreenOptions& chosen);

// The plain-text twin TYPE shows a caller without ANSI in place of the
// screen file `name`: the same DOS path with the extension .ASC in place of
// the name's own (or added to a name without one).
std::string plain_twin(std::string_view name);

// Carries out `line`, drawing a screen as `screen` says, and returns when it
// is done. "TYPE path" (any case)
// shows the file's bytes up to, not including, the first 0x1A byte (the
// SAUCE record that ANSI art carries after it stays off the screen). The
// interpreter's complaints are printed, never raised:
//   "File not found - " and the name    a missing file
//   "Access denied"                      a directory, an unreadable file,
//                                        a FIFO or a device
//   "Required parameter missing"         TYPE without a name
//   "Bad command or file name"           any other command
void run_command(std::string_view line, const ScreenOptions& screen = {});

// The file "TYPE name" shows (a DOS-style path; blanks around it are
// ignored): an open descriptor for reading, which the caller closes, or fd -1
// and the complaint TYPE prints instead ("File not found - name", "Access
// denied"). Only a regular file is shown: a FIFO or a device (which TYPE
// would wait on, or read for ever) is not even opened, and gets "Access
// denied" with `special` set. Names are looked up by `find`.
struct TypeSource {
  int fd;
  std::string complaint;
  bool special = false;
};
TypeSource open_for_type(std::string_view name, const EntryLookup& find = find_entry);

}  // namespace lumen
