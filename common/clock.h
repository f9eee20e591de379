// The clock and the command line.
#pragma once

#include <span>
#include <string>

namespace lumen {

// Today's local date as "MM-DD-YYYY", for example "01-21-1993".
std::string today();

// The program's arguments joined by single blanks, leading blanks removed.
std::string command_tail(int argc, char** argv);

// The same for the words left after the options (Options::tail).
std::string command_tail(std::span<const std::string> words);

}  // namespace lumen
