// The clock and the command line.
#pragma once

#include <string>
#include <vector>

namespace lumen {

// Today's local date as "MM-DD-YYYY", for example "01-21-1993".
std::string today();

// The program's arguments joined by single blanks, leading blanks removed.
std::string command_tail(int argc, char** argv);
// The same of the words given: the arguments after the options.
std::string command_tail(const std::vector<std::string>& words);

}  // namespace lumen
