#include "displayer/rotation.h"

#include <array>
#include <string>
#include <string_view>

#include "common/command_interpreter.h"
#include "common/files.h"

namespace lumen {

int rotation_count(std::string_view screen_count) {
  constexpr std::array<std::string_view, 6> kCounts = {"5", "10", "15", "20", "25", "30"};
  for (std::string_view text : kCounts) {
    if (screen_count == text) return std::stoi(std::string(text));
  }
  return 0;
}

int rotation_position(std::string_view item, int count) {
  for (int i = 1; i <= count; ++i) {
    if (item == std::to_string(i)) return i;
  }
  return 0;
}

std::string rotation_screen(int position) { return "W" + std::to_string(position) + ".ANS"; }

void rotation_step(const Settings& settings) {
  close(1);  // the date list may still be open when entered through the recovery point
  open("LAST.RAN", Mode::input, 1);
  const std::string position = read_item(1);
  close(1);

  // Counts and positions are compared as text: "05" or "7" are no count,
  // "05" or " 5 "-less forms like "0" are no position.
  const int count = rotation_count(settings.screen_count);
  if (count == 0) return;
  const int k = rotation_position(position, count);
  if (k == 0) return;

  run_command("TYPE " + settings.screen_path + rotation_screen(k));

  open("LAST.RAN", Mode::output, 1, Commit::atomic);
  write_line(1, k == count ? "1" : std::to_string(k + 1));
  close(1);
}

}  // namespace lumen
