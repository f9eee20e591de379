// The caller's time on the board, as the host gave it (a drop file, or
// --time-left): a deadline that the console's waits and screens keep. One
// minute before it the caller is warned, once, on the bottom row; at it the
// caller is told the time is up and the program ends with status 0, as
// after a hang-up (a turn whose screen never went out is given back).
// Without a time nothing of this happens.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace lumen {

// What the caller is shown.
inline constexpr std::string_view kTimeUpLine = "Sorry, your time is up.";
inline constexpr std::string_view kOneMinuteLeft = " You have less than a minute left. ";
inline constexpr std::chrono::seconds kWarnedBefore{60};

// From now on the caller has `left`.
void set_time_left(std::chrono::seconds left);

// Whether a time is set and has run out.
bool time_is_up();

// How long a wait may last before the time needs looking at again (the
// warning or the end); nullopt without a time.
std::optional<std::chrono::milliseconds> until_time_matters();

// How long until no time is left; nullopt without a time. (A screen waits
// by this, since no warning breaks into it.)
std::optional<std::chrono::milliseconds> until_time_is_up();

// At a wait for a key: warns once when a minute or less is left, and ends
// the program when no time is.
void keep_time_at_wait();

// Between the pieces of a screen: ends the program when no time is left. A
// warning waits for the next wait, so that no screen is broken by it.
void keep_time_in_screen();

// Tells the caller the time is up and ends the program (status 0).
[[noreturn]] void time_up();

}  // namespace lumen
