// Fuzzes the telnet layer: arbitrary bytes from a client, fed at once, one by
// one and in threes, in both modes, before and after the greeting; and in
// strip-only mode typed slowly, byte by byte, and with pauses.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/keys.h"
#include "line/telnet.h"
#include "fuzz/check.h"

namespace {

using lumen::fuzz::check;
namespace telnet = lumen::telnet;

struct Result {
  std::string data;
  std::string reply;
  std::optional<lumen::TerminalSize> window;
  bool operator==(const Result&) const = default;
};

Result decode(std::string_view bytes, lumen::TelnetMode mode, bool greet, std::size_t piece) {
  lumen::Telnet session(mode);
  if (greet) session.greeting();
  Result result;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    lumen::TelnetInput in = session.feed(bytes.substr(at, piece));
    result.data += in.data;
    result.reply += in.reply;
    if (in.window) result.window = in.window;
  }
  return result;
}

// Every reply is IAC, a verb and an option; the door offers and asks for only
// the options it wants, so it never starts a negotiation of its own here.
void check_replies(std::string_view reply) {
  check(reply.size() % 3 == 0, "a reply that is not whole commands");
  for (std::size_t at = 0; at < reply.size(); at += 3) {
    const auto verb = static_cast<unsigned char>(reply[at + 1]);
    const auto option = static_cast<unsigned char>(reply[at + 2]);
    check(static_cast<unsigned char>(reply[at]) == telnet::iac, "a reply without IAC");
    check(verb >= telnet::will, "a reply that is not WILL/WONT/DO/DONT");
    if (verb == telnet::will) {
      check(option == telnet::echo || option == telnet::suppress_go_ahead || option == telnet::binary,
            "offered an option the door does not perform");
    }
    if (verb == telnet::do_) {
      check(option == telnet::suppress_go_ahead || option == telnet::binary || option == telnet::naws,
            "asked for an option the door does not use");
    }
  }
}

// Strip-only mode: an unfinished command never holds more than its bound,
// nothing is held once the escape timeout passed, and bytes typed one at a
// time, each on its own, are all data however they look.
void check_strip_only_bounds(std::string_view bytes) {
  lumen::Telnet session(lumen::TelnetMode::strip_only);
  for (std::size_t at = 0; at < bytes.size(); at += 5) {
    session.feed(bytes.substr(at, 5));
    check(session.held() <= lumen::Telnet::kHeldLimit, "an unfinished command holds more than its bound");
    check((session.held() > 0) == session.incomplete(), "held bytes and an unfinished command disagree");
  }
  session.elapse(lumen::escape_timeout - std::chrono::milliseconds(1));
  session.elapse(lumen::escape_timeout);
  check(!session.incomplete(), "still unfinished after the escape timeout");
  check(session.feed("Z").data == "Z", "a byte after the timeout was taken by what came before it");

  for (const bool pause : {false, true}) {
    lumen::Telnet slow(lumen::TelnetMode::strip_only);
    std::string typed;
    for (const char b : bytes) {
      typed += slow.feed(std::string_view(&b, 1)).data;
      typed += (pause ? slow.elapse(lumen::escape_timeout) : slow.end_of_write()).data;
    }
    check(typed == bytes, "a byte typed on its own was lost");
  }

  lumen::Telnet server(lumen::TelnetMode::negotiating);
  server.feed(bytes);
  check(!server.incomplete() && server.elapse(lumen::escape_timeout).data.empty() &&
            server.end_of_write().data.empty(),
        "negotiating mode gave bytes back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_strip_only_bounds(bytes);
  // A subnegotiation behind a host may prove to be typing, and IAC IP is a
  // client's Ctrl-C: where either appears, the modes may differ.
  const bool modes_differ = bytes.find("\xff\xfa") != std::string_view::npos ||
                            bytes.find("\xff\xf4") != std::string_view::npos;
  // The data is the same in every mode and state, but for a verb followed by
  // CR or LF: strip-only mode keeps that CR or LF as the caller's Enter.
  bool verb_before_line_end = false;
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    const auto verb = static_cast<unsigned char>(bytes[i + 1]);
    verb_before_line_end |= bytes[i] == '\xff' && verb >= lumen::telnet::will && verb <= lumen::telnet::dont &&
                            (bytes[i + 2] == '\r' || bytes[i + 2] == '\n');
  }
  std::optional<std::string> data_bytes[2];  // [1]: strip-only mode keeping such a line end
  for (auto mode : {lumen::TelnetMode::negotiating, lumen::TelnetMode::strip_only}) {
    for (bool greet : {false, true}) {
      const Result result = decode(bytes, mode, greet, bytes.size() + 1);
      check(decode(bytes, mode, greet, 1) == result, "feeding byte by byte changes the result");
      check(decode(bytes, mode, greet, 3) == result, "feeding in threes changes the result");
      check(result.data.size() <= bytes.size(), "more data than bytes");
      check(result.reply.size() <= bytes.size(), "more reply than input");
      if (mode == lumen::TelnetMode::strip_only) check(result.reply.empty(), "strip-only mode replied");
      check_replies(result.reply);
      const bool strip = mode == lumen::TelnetMode::strip_only;
      auto& same = data_bytes[(verb_before_line_end || modes_differ) && strip ? 1 : 0];
      if (!same) same = result.data;
      check(result.data == *same, "the data depends on the mode or the greeting");
    }
  }
  // Anything sent escaped arrives as it was.
  std::string sent;
  lumen::append_telnet_data(sent, bytes);
  check(decode(sent, lumen::TelnetMode::strip_only, false, 7).data == bytes, "escaped data changed on the way");
  return 0;
}
