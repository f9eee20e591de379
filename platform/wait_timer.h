// Ending waits in the kernel that have no time-out of their own: a write to
// a full pty or pipe, a lock wait. A monotonic timer whose signal (SIGRTMIN,
// handled by a handler that does nothing, without SA_RESTART) makes such a
// wait return EINTR, so the waiter can look at the clock and give up. A
// SIGRTMIN that no timer sent does what it did before the timers took it.
#pragma once

#include <chrono>

namespace lumen {

// From now on, every `tick` until stopped, a wait in the kernel ends with
// EINTR (the line's stall ticks). False, with nothing armed, when no timer
// can be had.
bool tick_waits(std::chrono::nanoseconds tick);
void stop_ticking_waits();

// For a wait with a deadline (a lock wait): from `deadline` on, and every
// 50 ms after it until stopped, such a wait ends with EINTR, so a signal that
// came just before the wait began only puts the end off to the next. A timer
// of its own, so the line's ticks and a lock wait never disarm each other.
// False, with nothing armed, when no timer can be had; stopping is false if
// the timer could neither be stopped nor deleted.
bool interrupt_waits_from(std::chrono::steady_clock::time_point deadline);
bool stop_interrupting_waits();

}  // namespace lumen
