// The command interpreter's one command: TYPE, which copies a file to the
// caller's terminal. No shell is ever started.
#pragma once

#include <string>
#include <string_view>

#include "platform/name_lookup.h"

namespace lumen {

// Carries out `line` and returns when it is done. "TYPE path" (any case)
// shows the file's bytes up to, not including, the first 0x1A byte (the
// SAUCE record that ANSI art carries after it stays off the screen). The
// interpreter's complaints are printed, never raised:
//   "File not found - " and the name    a missing file
//   "Access denied"                      a directory, an unreadable file,
//                                        a FIFO or a device
//   "Required parameter missing"         TYPE without a name
//   "Bad command or file name"           any other command
void run_command(std::string_view line);

// With `on` (LUMEN-3 unless --fit=off), TYPE draws each screen for the
// caller's terminal: on a terminal wider than the art (80 columns, or the
// width its SAUCE record gives when the terminal has room for it) the art is
// broken into rows where its own terminal would wrap it (see ArtFitter).
// Off (the default), the bytes go out as they are.
void set_screen_fitting(bool on);

// With `on` (LUMEN-3 --page), TYPE stops a screen taller than the caller's
// terminal that only scrolls at each terminal-full, with a prompt on the
// bottom row: Enter or Space the next page, N or Q skips the rest (see
// PageBreaks). Off (the default), tall screens scroll on.
void set_screen_paging(bool on);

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
