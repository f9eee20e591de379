// The door log on the board's page (LUMCHECK --html=FILE --log=LOG): who
// saw which screen in the last runs, and every run since the log's first
// line read that ended with an error line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumen::check {

// How many of the last runs the page lists, and how much of the log's end
// is read.
inline constexpr std::size_t kLastRunsShown = 50;
inline constexpr std::size_t kDoorLogTail = 1 << 20;

// The last kDoorLogTail bytes of the log at `path`, from the start of a
// line; `why` set (as the file layer words it) when it cannot be read.
std::string read_door_log_tail(const std::string& path, std::string& why);

// The page's section for the log `name` holding `text` (see
// read_door_log_tail); with `why` set, a section saying it could not be
// read.
std::string door_log_section(std::string_view name, std::string_view text, std::string_view why = {});

}  // namespace lumen::check
