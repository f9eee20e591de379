#include "tests/support/telnet_data.h"

namespace lumen::test {

namespace {

constexpr char kClientAnswerBytes[] =
    "\xff\xfd\x01"                          // DO ECHO
    "\xff\xfd\x03"                          // DO SUPPRESS-GO-AHEAD
    "\xff\xfb\x03"                          // WILL SUPPRESS-GO-AHEAD
    "\xff\xfd\x00"                          // DO BINARY
    "\xff\xfb\x00"                          // WILL BINARY
    "\xff\xfb\x1f"                          // WILL NAWS
    "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"  // NAWS 80x25
    "\xff\xfb\x18"                          // WILL TERMINAL-TYPE
    "\xff\xfa\x18\x00XTERM\xff\xf0";        // TERMINAL-TYPE IS XTERM

}  // namespace

const std::string kClientAnswers(kClientAnswerBytes, sizeof kClientAnswerBytes - 1);

std::string naws(int cols, int rows) {
  std::string report = "\xff\xfa\x1f";
  for (const int value : {cols, rows}) {
    for (const int byte : {(value >> 8) & 0xff, value & 0xff}) {
      report += static_cast<char>(byte);
      if (byte == 0xff) report += '\xff';
    }
  }
  return report + "\xff\xf0";
}

std::string client_answers(int cols, int rows) {
  std::string answers = kClientAnswers;
  const std::string usual = naws(80, 25);
  return answers.replace(answers.find(usual), usual.size(), naws(cols, rows));
}

std::string TelnetData::feed(std::string_view bytes) {
  std::string data;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::data:
        if (b == 0xFF) {
          state_ = State::iac;
        } else {
          data += ch;
        }
        break;
      case State::iac:
        if (b == 0xFF) {
          data += ch;
          state_ = State::data;
          break;
        }
        if (b < 0xF0) {
          ++undoubled_;
          state_ = State::data;
          break;
        }
        commands_ += '\xff';
        commands_ += ch;
        state_ = b >= 0xFB ? State::option : b == 0xFA ? State::sub : State::data;
        break;
      case State::option:
        commands_ += ch;
        state_ = State::data;
        break;
      case State::sub:
        commands_ += ch;
        state_ = b == 0xFF ? State::sub_iac : State::sub;
        break;
      case State::sub_iac:
        commands_ += ch;
        state_ = b == 0xF0 ? State::data : State::sub;
        break;
    }
  }
  return data;
}

}  // namespace lumen::test
