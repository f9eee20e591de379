// Fuzzes the cursor position report: the parser on arbitrary bytes, and the
// key decoder given arbitrary typing followed by a terminal's report, which
// must come out as the report and change none of the keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line/cursor_report.h"
#include "line/keys.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;

std::vector<lumen::Key> decode(lumen::KeyDecoder& decoder, std::string_view bytes) {
  decoder.feed(bytes);
  decoder.elapse(lumen::escape_timeout);
  std::vector<lumen::Key> keys;
  while (auto key = decoder.next()) keys.push_back(std::move(*key));
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto position = lumen::parse_cursor_report(bytes)) {
    check(position->row >= 1 && position->row <= 65535 && position->column >= 1 && position->column <= 65535,
          "a position out of range");
    const std::string canonical =
        "\x1b[" + std::to_string(position->row) + ";" + std::to_string(position->column) + "R";
    check(lumen::parse_cursor_report(canonical) == position, "the canonical report reads differently");
  }

  const lumen::CursorPosition sent{1 + (size > 0 ? data[0] : 0), 1 + static_cast<int>(size % 300)};
  const std::string report = "\x1b[" + std::to_string(sent.row) + ";" + std::to_string(sent.column) + "R";
  for (bool utf8 : {false, true}) {
    lumen::KeyDecoder typed(utf8);
    const auto keys = decode(typed, bytes);
    lumen::KeyDecoder answered(utf8);
    check(decode(answered, std::string(bytes) + report) == keys, "a report after typing changed the keys");
  }

  // Taken out of what came with it: never more than one whole report, the
  // rest left byte for byte; after typing that holds none, the one sent.
  std::string rest(bytes);
  if (const auto taken = lumen::take_cursor_report(rest)) {
    check(rest.size() < bytes.size() && bytes.size() - rest.size() <= 14, "took more or less than one report");
  } else {
    check(rest == bytes, "changed bytes that hold no report");
    std::string answer = std::string(bytes) + report;
    check(lumen::take_cursor_report(answer) == sent && answer == bytes, "the report after typing was lost");
  }
  return 0;
}
