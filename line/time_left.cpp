/*
 * Keeps one deadline on the steady clock, which a change of the system time does not move. The
 * until_ functions turn it into a bound for a wait; the keep_ functions act once it is near or
 * past.
 */
#include "line/time_left.h"

#include <algorithm>

#include "line/console.h"
#include "line/ways_out.h"

namespace lumen {
namespace {

using Clock = std::chrono::steady_clock;

struct CallerTime {
  std::optional<Clock::time_point> deadline;
  bool warned = false;
};

CallerTime& caller_time() {
  static CallerTime held;
  return held;
}

}  // namespace

void set_time_left(std::chrono::seconds left) {
  CallerTime& t = caller_time();
  t.deadline = Clock::now() + left;
  t.warned = false;
}

bool time_is_up() {
  const CallerTime& t = caller_time();
  return t.deadline && Clock::now() >= *t.deadline;
}

std::optional<std::chrono::milliseconds> until_time_matters() {
  const CallerTime& t = caller_time();
  if (!t.deadline) return std::nullopt;
  const auto now = Clock::now();
  Clock::time_point next = *t.deadline;
  // With 90 s left and no warning given, the wait is 30 s; with 40 s left it is the whole 40.
  if (!t.warned && now < *t.deadline - kWarnedBefore) next = *t.deadline - kWarnedBefore;
  // Rounded up, since a last 0.4 ms cut to 0 would end the wait before the deadline.
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(next - now));
}

std::optional<std::chrono::milliseconds> until_time_is_up() {
  const CallerTime& t = caller_time();
  if (!t.deadline) return std::nullopt;
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(*t.deadline - Clock::now()));
}

void keep_time_at_wait() {
  CallerTime& t = caller_time();
  if (!t.deadline) return;
  if (time_is_up()) time_up();
  if (!t.warned && Clock::now() >= *t.deadline - kWarnedBefore) {
    t.warned = true;
    show_bottom_row_note(kOneMinuteLeft);
  }
}

void keep_time_in_screen() {
  if (time_is_up()) time_up();
}

void time_up() {
  // Shown first, since end_program gives the terminal back and does not return.
  show_last_line(kTimeUpLine);
  end_program(0, Ending::time_up);
}

}  // namespace lumen
