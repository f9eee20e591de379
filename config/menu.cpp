#include "config/menu.h"

#include <algorithm>
#include <cmath>

#include "line/console.h"

namespace lumen {
namespace {

constexpr int kHighlightFg = 12;
constexpr int kHighlightBg = 0;

bool whole_in_range(float value, float highest) {
  return value >= 0 && value <= highest && value == std::floor(value);
}

int whole(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace

void Menu(std::vector<std::string>& items, float row, float col, float fg, float bg, float& choice) {
  const int last = static_cast<int>(items.size()) - 1;
  const bool colours_ok = whole_in_range(fg, 31) && whole_in_range(bg, 15);
  if (last < 1 || col > 79 || static_cast<float>(last) + row > 24 || !colours_ok) {
    print("BAD PARAMETER(S) IN MENU CALL");
    wait_key();
    if (colours_ok) set_colour(whole(fg), whole(bg));
    return;
  }
  const int top = whole(row);
  const int left = whole(col);
  const int normal_fg = whole(fg);
  const int normal_bg = whole(bg);

  std::size_t width = 0;
  for (const std::string& item : items) width = std::max(width, item.size());

  if (!items[0].empty() && row != 1) {
    // A title that falls on a half column is taken half a column right.
    const float offset = static_cast<float>(width - items[0].size()) * 0.5f;
    locate(top - 1, whole(col + offset));
    print_inline(items[0]);
  }

  set_colour(normal_fg, normal_bg);
  for (int i = 1; i <= last; ++i) {
    locate(top + i - 1, left);
    items[i].resize(std::max(items[i].size(), width), ' ');
    print_inline(items[i]);
  }

  int current = std::clamp(whole(choice), 1, last);
  int previous = current;
  const auto repaint = [&] {
    set_colour(normal_fg, normal_bg);
    locate(top + previous - 1, left);
    print_inline(items[previous]);
    set_colour(kHighlightFg, kHighlightBg);
    locate(top + current - 1, left);
    print_inline(items[current]);
    previous = current;
  };

  for (bool finished = false; !finished;) {
    repaint();
    const Key key = next_key();
    const auto code = static_cast<unsigned char>(key.size() == 2 ? key[1] : key[0]);
    // Enter is CR, or LF from a terminal that sends a bare LF for it (an LF
    // right after a CR never arrives: it belongs to the CR's Enter).
    if (code == 13 || code == 27 || key == "\n") break;
    if (key.size() == 1) {
      // Scanned from the last entry up, so the lowest-numbered match wins.
      for (int i = last; i >= 1; --i) {
        if (!items[i].empty() && static_cast<unsigned char>(items[i][0]) == code) {
          current = i;
          finished = true;
        }
      }
      if (finished) repaint();
      continue;
    }
    switch (code) {
      case 72: case 56: --current; break;                     // Up
      case 80: case 50: ++current; break;                     // Down
      case 71: case 73: case 55: case 57: current = 1; break;  // Home, PgUp
      case 79: case 81: case 49: case 51: current = last; break;  // End, PgDn
      default: break;
    }
    if (current > last) current = 1;
    if (current < 1) current = last;
  }
  choice = static_cast<float>(current);
  set_colour(normal_fg, normal_bg);
}

}  // namespace lumen
