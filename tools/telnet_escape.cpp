// telnet_escape FILE...: the cost of doubling every 0xFF byte of a screen
// for a telnet client, as the door does for each piece it sends on a raw
// socket. Each file is read into memory and escaped in 128 KiB pieces, into
// one buffer kept from piece to piece, by the door's own append_telnet_data
// and by two plain loops, the contenders taking turns round by round. Prints
// per file the median time of each and the median of its round-by-round
// ratio to the door's, with the middle half (25th to 75th percentile).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "line/telnet.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPiece = 1 << 17;
constexpr int kRounds = 41;

// The loop anyone would write first: a byte at a time.
void byte_by_byte(std::string& out, std::string_view data) {
  for (char c : data) {
    if (c == '\xff') out += c;
    out += c;
  }
}

// Stretches without 0xFF found with memchr and appended whole, each 0xFF
// doubled on its own.
void stretch_by_stretch(std::string& out, std::string_view data) {
  while (!data.empty()) {
    const std::size_t ff = data.find('\xff');
    if (ff == std::string_view::npos) {
      out.append(data);
      return;
    }
    out.append(data.substr(0, ff + 1));
    out += '\xff';
    data.remove_prefix(ff + 1);
  }
}

using Escape = void (*)(std::string&, std::string_view);

double seconds_for(Escape escape, std::string_view screen, std::string& out, std::size_t& sent) {
  const auto start = Clock::now();
  for (std::size_t at = 0; at < screen.size(); at += kPiece) {
    out.clear();
    escape(out, screen.substr(at, kPiece));
    sent += out.size();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    Escape escape;
  } contenders[] = {{"append_telnet_data", lumen::append_telnet_data},
                    {"byte by byte", byte_by_byte},
                    {"stretch by stretch", stretch_by_stretch}};
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::string screen((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto ffs = std::count(screen.begin(), screen.end(), '\xff');
    std::printf("%s: %zu bytes, one 0xFF in %.1f\n", argv[i], screen.size(),
                ffs ? static_cast<double>(screen.size()) / static_cast<double>(ffs) : 0.0);
    std::vector<std::vector<double>> times(std::size(contenders));
    std::string out;
    std::size_t sent = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t k = 0; k < std::size(contenders); ++k) {
        times[k].push_back(seconds_for(contenders[k].escape, screen, out, sent));
      }
    }
    for (std::size_t k = 0; k < std::size(contenders); ++k) {
      std::vector<double> ratios;
      for (int round = 0; round < kRounds; ++round) ratios.push_back(times[k][round] / times[0][round]);
      std::printf("  %-20s %8.2f ms   %.2fx (%.2f-%.2f) the door's\n", contenders[k].name,
                  quantile(times[k], 0.5) * 1000, quantile(ratios, 0.5), quantile(ratios, 0.25),
                  quantile(ratios, 0.75));
    }
    if (sent == 0) return 1;  // keeps the work from being optimised away
  }
  return 0;
}
