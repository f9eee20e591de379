// Fuzzes the option parser: the input split at NUL bytes into arguments, as a
// host's door command line could hand them over, for both programs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/options.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;

std::vector<std::string_view> arguments(std::string_view bytes) {
  std::vector<std::string_view> args;
  std::size_t at = 0;
  while (at <= bytes.size()) {
    const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
    args.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = arguments(std::string_view(reinterpret_cast<const char*>(data), size));
  for (auto program : {lumen::Program::lumen3, lumen::Program::lumsetup, lumen::Program::lumcheck}) {
    const lumen::OptionsResult result = lumen::parse_options(args, program);
    if (!result.error.empty()) {
      for (char c : result.error) {
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte in the error line");
      }
      check(result.options.tail.empty() && !result.options.socket, "a bad command line left options behind");
      continue;
    }
    const auto& tail = result.options.tail;
    check(tail.size() <= args.size(), "a longer tail than the arguments");
    if (result.options.action != lumen::Action::run) continue;
    if (program == lumen::Program::lumcheck) {
      // Its options anywhere before "--": the tail is the other words, in order.
      const bool ended = std::find(args.begin(), args.end(), "--") != args.end();
      std::size_t at = 0;
      for (const std::string& word : tail) {
        while (at < args.size() && args[at] != word) ++at;
        check(at < args.size(), "a tail word not among the arguments, in order");
        ++at;
        check(ended || !(word.size() > 1 && word[0] == '-'), "an option left in LUMCHECK's tail");
      }
      check(!result.options.socket && !result.options.baud && !result.options.idle, "LUMCHECK took a door's option");
      continue;
    }
    check(!result.options.html && !result.options.user, "a door took an option of LUMCHECK");
    const std::size_t first = args.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i) {
      check(tail[i] == args[first + i], "the tail is not the last arguments");
    }
    for (std::size_t i = 0; i < first; ++i) check(args[i].starts_with("--"), "a tail word taken for an option");
    if (!tail.empty() && (first == 0 || args[first - 1] != "--")) {
      check(!tail[0].starts_with("--"), "an option left in the tail");
    }
    if (program == lumen::Program::lumsetup) check(!result.options.baud, "LUMSETUP took --baud");
    if (const auto idle = result.options.idle) {
      check(idle->count() >= 1 && idle->count() <= 86400, "idle out of range");
    }
    if (const auto baud = result.options.baud) check(*baud >= 300 && *baud <= 115200, "baud out of range");
    (void)lumen::command_tail(tail);
  }
  return 0;
}
