// The telnet layer: bytes from the caller in, data, replies and window sizes
// out; data to the caller escaped. No socket and no clock.
#include "line/telnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumen {
namespace {

using std::string_literals::operator""s;
using namespace std::chrono_literals;

// Everything `bytes` gives, fed in pieces of `piece` bytes.
struct Result {
  std::string data;
  std::string reply;
  std::optional<TerminalSize> window;
  bool operator==(const Result&) const = default;
};

Result feed(Telnet& telnet, std::string_view bytes, std::size_t piece) {
  Result result;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    TelnetInput in = telnet.feed(bytes.substr(at, piece));
    result.data += in.data;
    result.reply += in.reply;
    if (in.window) result.window = in.window;
  }
  return result;
}

// Decodes `bytes` whole, and checks that any split across reads gives the same.
Result decode(std::string_view bytes, TelnetMode mode = TelnetMode::negotiating) {
  Telnet whole(mode);
  const Result result = feed(whole, bytes, bytes.size() + 1);
  for (std::size_t piece : {1, 2, 3, 5}) {
    Telnet split(mode);
    EXPECT_EQ(feed(split, bytes, piece), result) << "fed in pieces of " << piece;
  }
  return result;
}

struct DataCase {
  const char* name;
  std::string bytes;
  std::string data;
};

TEST(TelnetInput, RemovesCommandsWhereverTheyFall) {
  const std::vector<DataCase> cases = {
      {"plain bytes pass", "Hello\r\n", "Hello\r\n"},
      {"high bytes pass", "\xb0\xdb\x80", "\xb0\xdb\x80"},
      {"IAC IAC is 0xFF", "a\xff\xff" "b", "a\xff" "b"},
      {"two 0xFF bytes", "\xff\xff\xff\xff", "\xff\xff"},
      {"DO SGA is no Ctrl-C", "n\xff\xfd\x03\r", "n\r"},
      {"every verb", "\xff\xfb\x01\xff\xfc\x01\xff\xfd\x01\xff\xfe\x01" "x", "x"},
      {"option 0xFF", "\xff\xfb\xff" "x", "x"},
      {"two-byte commands", "a\xff\xf0" "b\xff\xf1" "c\xff\xf3" "d\xff\xf6" "e\xff\xf9" "f", "abcdef"},
      {"terminal type payload", "\xff\xfa\x18\x00xterm-256color\xff\xf0n"s, "n"},
      {"NAWS payload", "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "Y\r"s, "Y\r"},
      {"payload with a doubled 0xFF", "\xff\xfa\x18\x00" "a\xff\xff" "b\xff\xf0" "c"s, "c"},
      {"inside an escape sequence", "\x1b[\xff\xfb\x1f" "A", "\x1b[A"},
      {"inside a typed line", "ab\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "cd\r"s, "abcd\r"},
      {"CR NUL stays", "\r"s + '\0' + "x", "\r"s + '\0' + "x"},
      {"CR LF stays", "\r\nx", "\r\nx"},
      {"not a command: both bytes are data", "\xff" "A\xff\x1b[B", "\xff" "A\xff\x1b[B"},
      {"a command ends a broken subnegotiation", "\xff\xfa\x18junk\xff\xfd\x01" "x", "x"},
      {"a lone 0xFF inside a subnegotiation", "\xff\xfa\x18" "a\xff" "b\xff\xf0" "c", "c"},
      {"an unfinished command waits", "a\xff", "a"},
      {"an unfinished option waits", "a\xff\xfd", "a"},
  };
  for (const DataCase& c : cases) {
    for (TelnetMode mode : {TelnetMode::negotiating, TelnetMode::strip_only}) {
      EXPECT_EQ(decode(c.bytes, mode).data, c.data) << c.name;
    }
  }
}

// Behind a host, a verb with CR or LF for its option is noise the caller
// typed: the Enter is kept. A server reads it as the command it is.
TEST(TelnetInput, StripOnlyKeepsAnEnterWhereAnOptionBelongs) {
  EXPECT_EQ(decode("x\xff\xfe\r", TelnetMode::strip_only).data, "x\r");
  EXPECT_EQ(decode("x\xff\xfb\n", TelnetMode::strip_only).data, "x\n");
  EXPECT_EQ(decode("x\xff\xfe\r", TelnetMode::negotiating).data, "x");
}

// A client sends IAC IP for the caller's interrupt key: the door takes it as
// Ctrl-C. Behind a host it is the host's to act on, and removed.
TEST(TelnetInput, InterruptProcessFromAClientIsCtrlC) {
  EXPECT_EQ(decode("a\xff\xf4" "b").data, "a\x03" "b");
  EXPECT_EQ(decode("\xff\xfa\x18" "ab\xff\xf4" "c").data, "\x03" "c") << "breaking a subnegotiation";
  EXPECT_EQ(decode("a\xff\xf4" "b", TelnetMode::strip_only).data, "ab");
}

// Behind a host a caller types 0xFF as a character (ÿ), and 0xFA-0xFE after
// it (·, √, ⁿ, ², ■): a "command" that is not finished in one go, or within
// the escape timeout of its last byte, was typing and comes back as data.
// The host's own replies arrive whole and are removed.
TEST(TelnetInput, StripOnlyGivesTypedCommandsBack) {
  using std::chrono::milliseconds;
  struct Step {
    std::string bytes;
    milliseconds pause;  // after the bytes, before the next ones
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"ÿ· then typing", {{"\xff\xfa", 250ms}, {"hello", 0ms}}, "\xff\xfahello"},
      {"ÿ· and typing in one go", {{"\xff\xfahello", 250ms}}, "\xff\xfahello"},
      {"ÿ· and then more keys than a command holds",
       {{"\xff\xfa" + std::string(Telnet::kHeldLimit, 'k'), 0ms}}, "\xff\xfa" + std::string(Telnet::kHeldLimit, 'k')},
      // A host's own subnegotiation may run long (its environment, say) and
      // still comes whole: none of it is typing.
      {"a host's long subnegotiation in one write",
       {{"\xff\xfa\x27\x00\x00USER\x01alice\x00LANG\x01" + std::string(100, 'C') + "\xff\xf0" "n"s, 250ms}}, "n"},
      {"a little less than the timeout still waits", {{"\xff\xfahi", 249ms}}, ""},
      {"ÿ√ keeps the next key", {{"\xff\xfb", 250ms}, {"a", 0ms}}, "\xff\xfb" "a"},
      {"ÿ alone", {{"\xff", 250ms}, {"x", 0ms}}, "\xffx"},
      {"ÿÿ is one ÿ, as ever", {{"\xff\xff", 250ms}}, "\xff"},
      {"a doubled 0xFF in what comes back", {{"\xff\xfa" "a\xff\xff" "b", 250ms}}, "\xff\xfa" "a\xff" "b"},
      {"a lone 0xFF ending what comes back", {{"\xff\xfa" "a\xff", 250ms}}, "\xff\xfa" "a\xff"},
      {"a host's replies in one write", {{"\xff\xfb\x00\xff\xfd\x00" "Y"s, 250ms}}, "Y"},
      {"a host's reply split by a read", {{"Y\xff\xfb", 100ms}, {"\x00\r"s, 250ms}}, "Y\r"},
      {"a host's window report", {{"\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "n"s, 250ms}}, "n"},
      {"a host's reply after typing given back", {{"\xff\xfa" "ab", 250ms}, {"\xff\xfd\x03" "c", 0ms}},
       "\xff\xfa" "abc"},
  };
  for (const Case& c : cases) {
    Telnet telnet(TelnetMode::strip_only);
    std::string data;
    for (const Step& step : c.steps) {
      data += telnet.feed(step.bytes).data;
      data += telnet.elapse(step.pause).data;
    }
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_LE(telnet.held(), Telnet::kHeldLimit) << c.name;
  }
  // What the sender wrote at once ends there: a command it left unfinished
  // was typed; a whole one was the host's.
  const auto written = [](Telnet& telnet, std::string_view bytes) {
    std::string data = telnet.feed(bytes).data;
    return data + telnet.end_of_write().data;
  };
  Telnet strip(TelnetMode::strip_only);
  EXPECT_EQ(written(strip, "\xff\xfb"), "\xff\xfb");
  EXPECT_EQ(written(strip, "n"), "n");
  EXPECT_EQ(written(strip, "\xff\xfb\x00" "a"s), "a");
  EXPECT_EQ(written(strip, "\xff\xfa" "ab"), "\xff\xfa" "ab");
  // A telnet client doubles a typed 0xFF: a server's subnegotiation waits
  // for its end however long it takes.
  Telnet server(TelnetMode::negotiating);
  EXPECT_EQ(server.feed("\xff\xfahello").data, "");
  EXPECT_EQ(server.elapse(1000ms).data, "");
  EXPECT_EQ(server.end_of_write().data, "");
  EXPECT_FALSE(server.incomplete());
  EXPECT_EQ(server.feed("\xff\xf0ok").data, "ok");
}

TEST(TelnetInput, ReadsTheTerminalSizeFromNaws) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<TerminalSize> window;
  };
  const std::vector<Case> cases = {
      {"80 by 24", "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s, TerminalSize{80, 24}},
      {"wide", "\xff\xfa\x1f\x01\x2c\x00\x32\xff\xf0"s, TerminalSize{300, 50}},
      {"255 doubled", "\xff\xfa\x1f\x00\xff\xff\x00\xff\xff\xff\xf0"s, TerminalSize{255, 255}},
      {"unknown height", "\xff\xfa\x1f\x00\x50\x00\x00\xff\xf0"s, TerminalSize{80, 0}},
      {"the last report counts",
       "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0"s, TerminalSize{132, 43}},
      {"too short", "\xff\xfa\x1f\x00\x50\x00\xff\xf0"s, std::nullopt},
      {"too long", "\xff\xfa\x1f\x00\x50\x00\x18\x00\xff\xf0"s, std::nullopt},
      {"another option", "\xff\xfa\x18\x00\x50\x00\x18\xff\xf0"s, std::nullopt},
      {"broken by a command", "\xff\xfa\x1f\x00\x50\x00\x18\xff\xfb\x01"s, std::nullopt},
      {"unended", "\xff\xfa\x1f\x00\x50\x00\x18"s, std::nullopt},
  };
  for (const Case& c : cases) {
    for (TelnetMode mode : {TelnetMode::negotiating, TelnetMode::strip_only}) {
      EXPECT_EQ(decode(c.bytes, mode).window, c.window) << c.name;
    }
  }
}

TEST(TelnetInput, SubnegotiationThatNeverEndsCostsNoMemory) {
  Telnet telnet(TelnetMode::negotiating);
  const std::string junk(1 << 20, 'x');
  EXPECT_TRUE(telnet.feed("\xff\xfa\x18").data.empty());
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(telnet.feed(junk).data.empty());
  EXPECT_EQ(telnet.feed("\xff\xf0ok").data, "ok");
  // The state is a fixed-size object: nothing above was stored.
  static_assert(sizeof(Telnet) < Telnet::kHeldLimit + 1024);
  // Behind a host, where it was typing, all of it comes back.
  Telnet strip(TelnetMode::strip_only);
  std::size_t data = strip.feed("\xff\xfa\x18").data.size();
  for (int i = 0; i < 16; ++i) data += strip.feed(junk).data.size();
  EXPECT_EQ(data, 3 + 16 * junk.size());
  EXPECT_FALSE(strip.incomplete());
}

TEST(TelnetGreeting, AsksForCharacterModeWithTheDoorsEcho) {
  Telnet telnet(TelnetMode::negotiating);
  EXPECT_EQ(telnet.greeting(),
            "\xff\xfb\x01"    // WILL ECHO
            "\xff\xfb\x03"    // WILL SUPPRESS-GO-AHEAD
            "\xff\xfd\x03"    // DO SUPPRESS-GO-AHEAD
            "\xff\xfb\x00"s   // WILL BINARY
            "\xff\xfd\x00"s   // DO BINARY
            "\xff\xfd\x1f");  // DO NAWS
  EXPECT_EQ(telnet.greeting(), "") << "asked once";
  EXPECT_EQ(Telnet(TelnetMode::strip_only).greeting(), "");
}

struct Exchange {
  const char* name;
  bool greeted;
  std::string from_client;
  std::string reply;
};

TEST(TelnetNegotiation, AnswersOnlyChangesOfState) {
  const std::vector<Exchange> cases = {
      {"a client agreeing to everything", true,
       "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00\xff\xfb\x1f"s, ""},
      {"a client refusing echo and NAWS", true, "\xff\xfe\x01\xff\xfc\x1f", ""},
      {"a request crossing ours", true, "\xff\xfb\x1f\xff\xfd\x01", ""},
      {"terminal type refused", false, "\xff\xfb\x18", "\xff\xfe\x18"},
      {"each request is answered", false, "\xff\xfb\x18\xff\xfb\x18", "\xff\xfe\x18\xff\xfe\x18"},
      {"a refusal acknowledged is not answered", false, "\xff\xfb\x18\xff\xfc\x18", "\xff\xfe\x18"},
      {"timing mark every time", true, "\xff\xfd\x06\xff\xfd\x06", "\xff\xfc\x06\xff\xfc\x06"},
      {"unasked echo agreed once", false, "\xff\xfd\x01\xff\xfd\x01", "\xff\xfb\x01"},
      {"echo turned off is acknowledged once", true, "\xff\xfd\x01\xff\xfe\x01\xff\xfe\x01", "\xff\xfc\x01"},
      {"echo back on", true, "\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01", "\xff\xfc\x01\xff\xfb\x01"},
      {"the client may not echo", true, "\xff\xfb\x01", "\xff\xfe\x01"},
      {"the door sends no window size", true, "\xff\xfd\x1f", "\xff\xfc\x1f"},
      {"linemode refused", true, "\xff\xfb\x22", "\xff\xfe\x22"},
      {"unasked NAWS agreed", false, "\xff\xfb\x1f", "\xff\xfd\x1f"},
      {"binary turned off by the client", true, "\xff\xfb\x00\xff\xfc\x00"s, "\xff\xfe\x00"s},
      {"off when already off", false, "\xff\xfc\x18\xff\xfe\x18", ""},
  };
  for (const Exchange& c : cases) {
    Telnet telnet(TelnetMode::negotiating);
    if (c.greeted) telnet.greeting();
    EXPECT_EQ(feed(telnet, c.from_client, c.from_client.size()).reply, c.reply) << c.name;
    Telnet strip(TelnetMode::strip_only);
    EXPECT_EQ(feed(strip, c.from_client, 1).reply, "") << c.name << " (strip-only)";
  }
}

TEST(TelnetNegotiation, TracksWhatWasAgreed) {
  Telnet telnet(TelnetMode::negotiating);
  telnet.greeting();
  EXPECT_FALSE(telnet.local_enabled(telnet::echo)) << "asked is not agreed";
  telnet.feed("\xff\xfd\x01\xff\xfb\x00\xff\xfc\x1f"s);
  EXPECT_TRUE(telnet.local_enabled(telnet::echo));
  EXPECT_TRUE(telnet.remote_enabled(telnet::binary));
  EXPECT_FALSE(telnet.remote_enabled(telnet::naws));
  EXPECT_FALSE(telnet.local_enabled(telnet::binary)) << "still waiting for DO BINARY";
  telnet.feed("\xff\xfe\x01");
  EXPECT_FALSE(telnet.local_enabled(telnet::echo));
}

// A client that refuses the door's echo, or turns it off later (as a client
// switched to line mode does), echoes what is typed itself.
TEST(TelnetNegotiation, KnowsWhenTheClientEchoesItself) {
  struct Case {
    const char* name;
    bool greeted;
    std::string from_client;
    bool client_echoes;
  };
  const std::vector<Case> cases = {
      {"nothing answered yet", true, "", false},
      {"echo agreed", true, "\xff\xfd\x01", false},
      {"echo refused", true, "\xff\xfe\x01", true},
      {"echo turned off", true, "\xff\xfd\x01\xff\xfe\x01", true},
      {"echo off, then on again", true, "\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01", false},
      {"never offered", false, "\xff\xfe\x01", false},
      {"unasked echo agreed, then turned off", false, "\xff\xfd\x01\xff\xfe\x01", true},
  };
  for (const Case& c : cases) {
    Telnet telnet(TelnetMode::negotiating);
    if (c.greeted) telnet.greeting();
    telnet.feed(c.from_client);
    EXPECT_EQ(telnet.client_echoes(), c.client_echoes) << c.name;
    Telnet strip(TelnetMode::strip_only);
    strip.greeting();
    strip.feed(c.from_client);
    EXPECT_FALSE(strip.client_echoes()) << c.name << " (strip-only)";
  }
}

// Two telnet servers greeting each other (each refuses the other's echo)
// settle after one answer each: no exchange goes on by itself.
TEST(TelnetNegotiation, TwoServersSettle) {
  Telnet a(TelnetMode::negotiating), b(TelnetMode::negotiating);
  std::string to_b = a.greeting();
  std::string to_a = b.greeting();
  int rounds = 0;
  while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
    std::string next_to_b = a.feed(to_a).reply;
    std::string next_to_a = b.feed(to_b).reply;
    to_a = std::move(next_to_a);
    to_b = std::move(next_to_b);
    ++rounds;
  }
  EXPECT_LE(rounds, 2);
  EXPECT_TRUE(a.local_enabled(telnet::suppress_go_ahead));
  EXPECT_TRUE(a.remote_enabled(telnet::binary));
  EXPECT_FALSE(a.local_enabled(telnet::echo));
}

TEST(TelnetOutput, DoublesEveryFfByte) {
  struct Case {
    std::string data;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text\r\n", "plain text\r\n"},
      {"\xff", "\xff\xff"},
      {"a\xff\xff" "b", "a\xff\xff\xff\xff" "b"},
      {"\xfa\xfb\xfe\xf0", "\xfa\xfb\xfe\xf0"},
      {"end\xff", "end\xff\xff"},
  };
  for (const Case& c : cases) {
    std::string out = "kept:";
    append_telnet_data(out, c.data);
    EXPECT_EQ(out, "kept:" + c.sent);
  }
}

// Runs of 0xFF of every length at every offset, sparse and dense.
TEST(TelnetOutput, DoublesRunsAnywhere) {
  for (std::size_t gap : {0, 1, 3, 15, 16, 17, 40}) {
    for (std::size_t run = 1; run <= 40; ++run) {
      std::string data, sent;
      for (int repeat = 0; repeat < 3; ++repeat) {
        data += std::string(gap, 'g');
        sent += std::string(gap, 'g');
        data += std::string(run, '\xff');
        sent += std::string(2 * run, '\xff');
      }
      data += "end";
      sent += "end";
      std::string out;
      append_telnet_data(out, data);
      EXPECT_EQ(out, sent) << "runs of " << run << " with gaps of " << gap;
    }
  }
}

TEST(TelnetOutput, EscapedDataDecodesToItself) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (int b = 255; b >= 0; b -= 3) all += {static_cast<char>(b), '\xff'};
  std::string sent;
  append_telnet_data(sent, all);
  EXPECT_EQ(decode(sent, TelnetMode::strip_only).data, all);
}

}  // namespace
}  // namespace lumen
