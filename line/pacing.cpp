#include "line/pacing.h"

#include <algorithm>
#include <thread>

namespace lumen {
namespace {

using Clock = std::chrono::steady_clock;

// How often a paced screen sends a burst: often enough to look smooth,
// seldom enough to cost nothing.
constexpr std::chrono::milliseconds kBurstPeriod{20};

struct Pace {
  int bytes_per_second = 0;  // 0: as fast as the line takes them
  Clock::time_point next_burst{};
  bool rest_at_once = false;  // a key pressed during this screen asked for the rest
};

Pace& pace() {
  static Pace held;
  return held;
}

}  // namespace

void set_pace(int bits_per_second) {
  // A byte on the line takes ten bits: a start bit, eight data bits, a stop bit.
  pace().bytes_per_second = bits_per_second / 10;
}

void start_paced_screen() { pace().rest_at_once = false; }

bool pacing() { return pace().bytes_per_second > 0 && !pace().rest_at_once; }

std::string_view send_paced(std::string_view screen, const PacedOutput& output) {
  Pace& p = pace();
  if (p.bytes_per_second <= 0) return screen;
  const std::size_t burst = std::max<std::size_t>(
      1, static_cast<std::size_t>(p.bytes_per_second) * kBurstPeriod.count() / 1000);
  const auto per_byte = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / p.bytes_per_second;
  while (!screen.empty() && !p.rest_at_once) {
    const auto now = Clock::now();
    // After a pause (a prompt between two screens) the line starts afresh
    // rather than sending what it would have sent meanwhile all at once.
    if (p.next_burst + kBurstPeriod < now) p.next_burst = now;
    if (now < p.next_burst) {
      switch (output.wait(std::chrono::ceil<std::chrono::milliseconds>(p.next_burst - now))) {
        case WhileWaiting::ended: std::this_thread::sleep_until(p.next_burst); break;
        case WhileWaiting::nothing: break;
        case WhileWaiting::key: p.rest_at_once = true; break;
      }
      continue;
    }
    const std::string_view piece = screen.substr(0, burst);
    screen.remove_prefix(piece.size());
    output.send(piece);
    p.next_burst += per_byte * static_cast<long>(piece.size());
  }
  return screen;
}

}  // namespace lumen
