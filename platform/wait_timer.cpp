#include "platform/wait_timer.h"

#include <signal.h>
#include <time.h>

#include <algorithm>

namespace lumen {
namespace {

extern "C" void on_wait_tick(int) {}  // only interrupts the wait

// A timer (made once: `made` says so) whose signal only ends a wait in the
// kernel with EINTR.
struct WaitTimer {
  timer_t id{};
  bool made = false;

  bool make() {
    if (made) return true;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_wait_tick;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    made = sigaction(SIGRTMIN, &action, nullptr) == 0 && timer_create(CLOCK_MONOTONIC, &event, &id) == 0;
    return made;
  }
};

WaitTimer g_ticks;
WaitTimer g_deadline;

timespec as_timespec(std::chrono::nanoseconds span) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(span.count() / 1000000000);
  at.tv_nsec = static_cast<long>(span.count() % 1000000000);
  return at;
}

}  // namespace

bool tick_waits(std::chrono::nanoseconds tick) {
  if (!g_ticks.make()) return false;
  itimerspec period{};
  period.it_value = as_timespec(tick);
  period.it_interval = period.it_value;
  return timer_settime(g_ticks.id, 0, &period, nullptr) == 0;
}

void stop_ticking_waits() {
  const itimerspec off{};
  if (g_ticks.made) timer_settime(g_ticks.id, 0, &off, nullptr);
}

bool interrupt_waits_from(std::chrono::steady_clock::time_point deadline) {
  if (!g_deadline.make()) return false;
  // steady_clock is CLOCK_MONOTONIC; the time left is given, not the time.
  using std::chrono::nanoseconds;
  const nanoseconds left = std::max(nanoseconds(1), std::chrono::duration_cast<nanoseconds>(
                                                         deadline - std::chrono::steady_clock::now()));
  itimerspec period{};
  period.it_value = as_timespec(left);
  period.it_interval = as_timespec(std::chrono::milliseconds(50));
  return timer_settime(g_deadline.id, 0, &period, nullptr) == 0;
}

bool stop_interrupting_waits() {
  const itimerspec off{};
  if (!g_deadline.made || timer_settime(g_deadline.id, 0, &off, nullptr) == 0) return true;
  // Not disarmed: a timer deleted ticks no more.
  g_deadline.made = false;
  return timer_delete(g_deadline.id) == 0;
}

}  // namespace lumen
