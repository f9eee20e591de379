#include "line/telnet.h"

#include <algorithm>
#include <cstring>

#include "line/keys.h"

namespace lumen {
namespace {

using namespace telnet;

// The options the door agrees to perform, and those it lets the client perform.
bool wanted_locally(unsigned char option) {
  return option == echo || option == suppress_go_ahead || option == binary;
}
bool wanted_remotely(unsigned char option) {
  return option == suppress_go_ahead || option == binary || option == naws;
}

void append_command(std::string& out, unsigned char verb, unsigned char option) {
  out += static_cast<char>(iac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

std::string Telnet::greeting() {
  std::string out;
  if (mode_ != TelnetMode::negotiating) return out;
  const auto ask = [&out](State& state, unsigned char verb, unsigned char option) {
    if (state != State::no) return;
    state = State::asked;
    append_command(out, verb, option);
  };
  ask(local_[echo], will, echo);
  ask(local_[suppress_go_ahead], will, suppress_go_ahead);
  ask(remote_[suppress_go_ahead], do_, suppress_go_ahead);
  ask(local_[binary], will, binary);
  ask(remote_[binary], do_, binary);
  ask(remote_[naws], do_, naws);
  echo_offered_ = echo_offered_ || local_[echo] != State::no;
  return out;
}

TelnetInput Telnet::feed(std::string_view bytes) {
  TelnetInput in;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (parse_ == Parse::data) {
      const void* found = std::memchr(p, iac, static_cast<std::size_t>(end - p));
      const char* stop = found ? static_cast<const char*>(found) : end;
      in.data.append(p, static_cast<std::size_t>(stop - p));
      if (!found) break;
      p = stop;
    }
    step(static_cast<unsigned char>(*p++), in);
  }
  return in;
}

TelnetInput Telnet::elapse(std::chrono::steady_clock::duration since_last_byte) {
  TelnetInput in;
  while (incomplete() && since_last_byte >= escape_timeout) give_back(in);
  return in;
}

TelnetInput Telnet::end_of_write() { return elapse(escape_timeout); }

void Telnet::step(unsigned char b, TelnetInput& in) {
  // A command where IAC SE belonged breaks the subnegotiation and starts anew.
  const bool breaks = parse_ == Parse::subnegotiation_iac && b > se && b != iac;
  switch (parse_) {
    case Parse::data:
      if (b == iac) {
        parse_ = Parse::iac;
      } else {
        in.data += static_cast<char>(b);
      }
      break;
    case Parse::iac:
      command(b, in);
      break;
    case Parse::option:
      parse_ = Parse::data;
      if (mode_ == TelnetMode::negotiating) {
        negotiate(verb_, b, in.reply);
      } else if (b == '\r' || b == '\n') {
        // Behind a host no one negotiates the line-end options: this is
        // noise the caller typed (two high bytes), and the Enter after it
        // is the caller's.
        in.data += static_cast<char>(b);
      }
      break;
    case Parse::subnegotiation:
      if (b == iac) {
        parse_ = Parse::subnegotiation_iac;
      } else {
        keep(b);
      }
      break;
    case Parse::subnegotiation_iac:
      if (b == se) {
        end_subnegotiation(in);
        parse_ = Parse::data;
      } else if (breaks) {
        parse_ = Parse::data;
        command(b, in);
      } else {
        keep(iac);              // IAC IAC: one payload byte 0xFF
        if (b != iac) keep(b);  // an undoubled 0xFF, then this byte
        parse_ = Parse::subnegotiation;
      }
      break;
  }
  if (mode_ != TelnetMode::strip_only) return;
  if (parse_ == Parse::data) {
    held_size_ = 0;
    return;
  }
  if (breaks) {
    held_size_ = 1;  // the new command's bytes, from its IAC
    held_[0] = iac;
  }
  held_[held_size_++] = b;
  if (held_size_ == kHeldLimit) give_back(in);
}

// The held bytes were typed: the first two are data, and the rest is read
// again from there. (What a subnegotiation held holds no command: a command
// inside one breaks it and starts anew.)
void Telnet::give_back(TelnetInput& in) {
  const std::array<unsigned char, kHeldLimit> held = held_;
  const std::size_t size = held_size_;
  held_size_ = 0;
  parse_ = Parse::data;
  for (std::size_t i = 0; i < size && i < 2; ++i) in.data += static_cast<char>(held[i]);
  for (std::size_t i = 2; i < size; ++i) step(held[i], in);
}

void Telnet::command(unsigned char b, TelnetInput& in) {
  parse_ = Parse::data;
  if (b == iac) {
    in.data += static_cast<char>(iac);
  } else if (b >= will) {
    verb_ = b;
    parse_ = Parse::option;
  } else if (b == sb) {
    sub_size_ = 0;
    parse_ = Parse::subnegotiation;
  } else if (b < se) {
    // No telnet command: an undoubled data byte 0xFF and the byte after it.
    in.data += static_cast<char>(iac);
    in.data += static_cast<char>(b);
  } else if (b == ip && mode_ == TelnetMode::negotiating) {
    in.data += '\x03';  // the caller's interrupt key: Ctrl-C
  }
  // SE, NOP, DM, BRK, AO, AYT, EC, EL, GA (and IP behind a host): two bytes, removed.
}

void Telnet::negotiate(unsigned char verb, unsigned char option, std::string& reply) {
  negotiated_ = true;
  const bool ours = verb == do_ || verb == dont;  // about what the door performs
  State& state = ours ? local_[option] : remote_[option];
  if (verb == will || verb == do_) {
    if (state == State::asked) {
      state = State::yes;  // the answer to our own request
    } else if (state == State::no) {
      const bool wanted = ours ? wanted_locally(option) : wanted_remotely(option);
      if (wanted) state = State::yes;
      if (wanted && ours && option == echo) echo_offered_ = true;
      append_command(reply, ours ? (wanted ? will : wont) : (wanted ? do_ : dont), option);
    }
  } else if (state == State::yes) {
    state = State::no;  // a disable must always be agreed to and acknowledged
    append_command(reply, ours ? wont : dont, option);
  } else {
    state = State::no;  // our request refused, or already off: no answer
  }
}

void Telnet::keep(unsigned char b) {
  if (sub_size_ < kKept) sub_[sub_size_] = b;
  ++sub_size_;
}

void Telnet::end_subnegotiation(TelnetInput& in) {
  if (sub_size_ == 5 && sub_[0] == naws) {
    in.window = TerminalSize{sub_[1] << 8 | sub_[2], sub_[3] << 8 | sub_[4]};
  }
}

void append_telnet_data(std::string& out, std::string_view data) {
  // Stretches without 0xFF are found with memchr and appended whole. From
  // each 0xFF found, a block of kBlock bytes is copied one by one with every
  // 0xFF in it doubled, without a branch: where 0xFF bytes come close
  // together, a memchr call and an append for each would cost several times
  // the copy.
  constexpr std::size_t kBlock = 16;
  char block[2 * kBlock];
  const char* p = data.data();
  const char* const end = p + data.size();
  while (p < end) {
    const void* found = std::memchr(p, iac, static_cast<std::size_t>(end - p));
    if (!found) {
      out.append(p, static_cast<std::size_t>(end - p));
      return;
    }
    const char* const ff = static_cast<const char*>(found);
    out.append(p, static_cast<std::size_t>(ff - p));
    const std::size_t n = std::min(kBlock, static_cast<std::size_t>(end - ff));
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = ff[i];
      block[used] = c;
      block[used + 1] = c;  // kept only when c is doubled
      used += 1 + static_cast<std::size_t>(c == static_cast<char>(iac));
    }
    out.append(block, used);
    p = ff + n;
  }
}

}  // namespace lumen
