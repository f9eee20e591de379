// The test's side of a telnet connection: what a client answers to the
// door's offers, and the data of the door's stream as a client takes it.
#pragma once

#include <string>
#include <string_view>

namespace lumen::test {

// What a telnet client sends once it has seen the door's offers: its
// agreement, its window size and its terminal type, which it also names
// though the door never asked for it.
extern const std::string kClientAnswers;
// The same answers from a client whose window is `cols` by `rows`.
std::string client_answers(int cols, int rows);
// A window size report (NAWS subnegotiation, RFC 1073), a 255 in it doubled.
std::string naws(int cols, int rows);

// The data of a telnet stream as a client takes it: commands removed, IAC
// IAC read as one 0xFF. An IAC before a byte that is no command is a data
// byte 0xFF the sender did not double; it is counted.
class TelnetData {
 public:
  // The data bytes of the next piece of the stream.
  std::string feed(std::string_view bytes);
  int undoubled() const { return undoubled_; }
  // The commands the stream held so far, each as its bytes (IAC WILL ECHO,
  // a whole subnegotiation), one after the other.
  const std::string& commands() const { return commands_; }

 private:
  enum class State { data, iac, option, sub, sub_iac };
  State state_ = State::data;
  int undoubled_ = 0;
  std::string commands_;
};

}  // namespace lumen::test
