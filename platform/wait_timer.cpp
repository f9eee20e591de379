#include "platform/wait_timer.h"

#include <signal.h>
#include <time.h>

#include <algorithm>

namespace lumen {
namespace {

// What SIGRTMIN did before the timers took it: a SIGRTMIN sent from outside
// (a host ending its door with it) still does that.
struct sigaction g_before {};
bool g_taken = false;

// A timer's signal only interrupts the wait; any other SIGRTMIN is passed
// to what handled it before, or does what it does by default.
extern "C" void on_wait_tick(int sig, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code == SI_TIMER) return;
  if (g_before.sa_flags & SA_SIGINFO) {
    if (g_before.sa_sigaction != nullptr) g_before.sa_sigaction(sig, info, context);
    return;
  }
  if (g_before.sa_handler == SIG_IGN) return;
  if (g_before.sa_handler != SIG_DFL) {
    g_before.sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

bool take_the_signal() {
  if (g_taken) return true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = on_wait_tick;
  action.sa_flags = SA_SIGINFO;
  g_taken = sigaction(SIGRTMIN, &action, &g_before) == 0;
  return g_taken;
}

// A timer (made once: `made` says so) whose signal only ends a wait in the
// kernel with EINTR.
struct WaitTimer {
  timer_t id{};
  bool made = false;

  bool make() {
    if (made) return true;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    made = take_the_signal() && timer_create(CLOCK_MONOTONIC, &event, &id) == 0;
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
