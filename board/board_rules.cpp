#include "board/board_rules.h"

#include <array>
#include <string>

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

bool supporters_list_end(std::string_view item) { return item == "END" || item == "End" || item == "end"; }

namespace {

bool is_device_name(std::string_view base) {
  std::string upper(base);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "AUX" || upper == "PRN" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

NameRefusal refused_name(std::string_view name) {
  if (name.find_first_of(":\\/<>|") != std::string_view::npos) return NameRefusal::path;
  const auto first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return NameRefusal::none;  // only blanks: TYPE complains itself
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  // No DOS name begins with a dot; on the board only hidden files do (the
  // temporary file of a rewrite in progress, the turns' lock file).
  if (name.front() == '.') return NameRefusal::path;
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return is_device_name(base) ? NameRefusal::device : NameRefusal::none;
}

}  // namespace lumen
