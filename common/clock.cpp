#include "common/clock.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace lumen {

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

std::string command_tail(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return command_tail(words);
}

std::string command_tail(std::span<const std::string> words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += words[i];
  }
  const auto start = tail.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : tail.substr(start);
}

}  // namespace lumen
