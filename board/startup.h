// How both programs start: their options read, the caller's connection
// found, the terminal set up on it.
#pragma once

#include <string>
#include <string_view>

#include "board/command_interpreter.h"
#include "platform/options.h"
#include "line/terminal.h"

namespace lumen {

// Puts /dev/null on each of stdin, stdout and stderr that is closed, so
// that no file the program opens later takes its number and gets the
// screens or an error line written into it. The first thing each program
// does; without /dev/null (a bare chroot) the program ends with status 1.
void open_standard_descriptors(std::string_view program) noexcept;

// Reads the options; ends the program for --help and --version (status 0,
// the text on stdout), for a bad option (one line on stderr, status 2) and
// for a drop file that cannot be read (the error line, status 1), in each
// case before any file of the board is touched or anything is shown.
// Otherwise builds the description of the caller's line (a socket given with
// --socket or by a DOOR32.SYS of type 2, else stdin and stdout; telnet; the
// character set) and starts the terminal and then the console on it.
// Error lines from then on begin with the program's name.
struct Started {
  std::string tail;        // the arguments after the options, joined by blanks
  ScreenOptions screens;   // how TYPE is to draw screens (see for_this_screen)
};
Started start_program(int argc, char** argv, Program program);

}  // namespace lumen
