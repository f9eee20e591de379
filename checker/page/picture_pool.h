// The page's pictures drawn side by side by a few long-lived worker
// processes, each taking the next picture as it finishes one. The renderer
// keeps parsing state in static storage, so it is never run in two threads;
// and a worker is bounded as the page's own process is not: its address
// space (RLIMIT_AS) and the time it may take for one picture. A worker that
// goes past either is ended, its picture given up, and a new worker takes
// the next.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "checker/page/picture.h"

namespace lumen::check {

struct PoolLimits {
  int workers;                         // at most this many side by side (and no more than the processors)
  std::chrono::milliseconds deadline;  // for one picture
  std::size_t memory;                  // the address space a worker may take on beyond what it starts with
};

// A picture of the most pixels takes about a quarter of a second and 60 MiB
// (24-bit colour: 40 MiB of image, the renderer's record of each character
// and the PNG beside it): the bounds leave room for a slow machine and a
// sanitizer build, and three workers of the most keep a page's drawing
// within about 256 MiB.
constexpr PoolLimits kPoolLimits{3, std::chrono::seconds(5), std::size_t{192} << 20};

// A picture drawn, or why it was not.
struct Drawn {
  std::optional<std::string> png;
  std::string failure;  // "the renderer took more than 5 seconds", ...
};

// Draws every picture `next` gives (nullopt: no more) in worker processes,
// and hands each result to `done` in the order `next` gave them. `next` is
// asked for a picture only when a worker is free for it, so that no more
// than a few are held at once. Where no worker can be started, a picture is
// drawn in this process.
void draw_in_turn(const std::function<std::optional<Drawable>()>& next, const std::function<void(Drawn)>& done,
                  const PoolLimits& limits = kPoolLimits);

}  // namespace lumen::check
