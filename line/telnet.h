// The telnet protocol on the caller's connection (RFC 854, 855, 856, 857,
// 858, 1073, 1143). Does no I/O: the terminal feeds it the bytes it read and
// sends what it gives back, so it is tested with tables.
//
// Protocol facts it relies on:
//   - IAC (0xFF) starts a command; IAC IAC is one data byte 0xFF;
//   - IAC WILL/WONT/DO/DONT (0xFB-0xFE) take one option byte;
//   - IAC SB <option> ... IAC SE (0xFA ... 0xF0) is a subnegotiation, whose
//     own 0xFF bytes are doubled; NAWS (option 31) carries the window as
//     width and height, two bytes each, high byte first, 0 meaning unknown;
//   - the other commands (0xF0-0xF9: SE, NOP, DM, BRK, IP, AO, AYT, EC, EL,
//     GA) are two bytes;
//   - a client switches to character mode with the server's echo only when
//     the server offers ECHO and SUPPRESS-GO-AHEAD (RFC 857, 858); BINARY both
//     ways (RFC 856) lets 8-bit CP437 pass unchanged;
//   - every 0xFF data byte sent must be doubled.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/caller_line.h"

namespace lumen {

namespace telnet {
inline constexpr unsigned char iac = 0xFF, dont = 0xFE, do_ = 0xFD, wont = 0xFC, will = 0xFB;
inline constexpr unsigned char sb = 0xFA, se = 0xF0, ip = 0xF4;
// Option numbers.
inline constexpr unsigned char binary = 0, echo = 1, suppress_go_ahead = 3, timing_mark = 6;
inline constexpr unsigned char terminal_type = 24, naws = 31, linemode = 34;
}  // namespace telnet

// What one piece of input gave.
struct TelnetInput {
  std::string data;                   // the caller's bytes, commands removed
  std::string reply;                  // to send to the caller as it is (never escaped again)
  // The last complete NAWS report in the piece; 0 stands for a dimension the
  // client did not give.
  std::optional<TerminalSize> window;
};

// Decodes the caller's input across reads of any size and keeps the state of
// each option. Input rules:
//   - IAC IAC gives the byte 0xFF;
//   - every command is removed wherever it falls, also split across reads;
//   - IAC followed by a byte that is no telnet command (0x00-0xEF) means the
//     sender forgot to double a data byte 0xFF: both bytes are data;
//   - a subnegotiation keeps at most a few bytes whatever its length, so one
//     that never ends costs no memory (its bytes are swallowed until IAC SE);
//     inside it, IAC followed by another command ends it as broken and the
//     command is taken as it stands;
//   - CR NUL and CR LF stay as they are: the key decoder reads both as Enter.
//   - negotiating mode: IAC IP (Interrupt Process) is a Ctrl-C, as a client
//     sends it for the caller's interrupt key.
//   - strip-only mode: a CR or LF where an option byte belongs is data (the
//     line-end options are never negotiated through a host; such a "command"
//     is two high bytes typed as noise, and the Enter after them counts).
//   - strip-only mode: a host writes each of its commands whole, in one
//     write, while 0xFF is a character a caller types (ÿ; then 0xFA is ·,
//     0xFB √). So a command that is still unfinished after kHeldLimit bytes,
//     at the end of what the sender wrote (end_of_write), or once
//     escape_timeout passed without its next byte (elapse), was typing: its
//     bytes come back as data, and what followed its first two is read again.
// Answers (negotiating mode), by RFC 1143: a request that would change an
// option's state is answered once, one the door already agrees with is not;
// a refusal is never answered, so no exchange can loop. The door only ever
// asks to enable options, in greeting(); it never asks to disable one.
class Telnet {
 public:
  explicit Telnet(TelnetMode mode) : mode_(mode) {}

  // What to send before anything else: in negotiating mode IAC WILL ECHO,
  // IAC WILL SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD, IAC WILL BINARY,
  // IAC DO BINARY, IAC DO NAWS, each recorded as asked; options already
  // agreed are left out. Empty in strip-only mode.
  std::string greeting();

  TelnetInput feed(std::string_view bytes);

  // Reports that `since_last_byte` passed since the last byte was fed. In
  // strip-only mode an unfinished command then gives its bytes back as data
  // once escape_timeout passed; in negotiating mode it does nothing.
  TelnetInput elapse(std::chrono::steady_clock::duration since_last_byte);

  // Strip-only mode: what was fed so far is all the sender wrote (a read
  // took less than it could), and a host writes each command whole, so an
  // unfinished command was typed: its bytes come back as data, as after
  // elapse(). Does nothing in negotiating mode.
  TelnetInput end_of_write();

  // True while a command is unfinished in strip-only mode: the caller
  // should come back with elapse() after escape_timeout.
  bool incomplete() const { return mode_ == TelnetMode::strip_only && parse_ != Parse::data; }

  // Strip-only mode: the most bytes an unfinished command holds back.
  // A read's worth: a host's subnegotiation (NEW-ENVIRON, TERMINAL-TYPE)
  // may run past a few dozen bytes, and comes whole within one write.
  static constexpr std::size_t kHeldLimit = 4096;
  // The bytes an unfinished command holds back now (strip-only mode).
  std::size_t held() const { return held_size_; }

  // Whether the door performs `option` (ECHO, BINARY...), and whether the
  // client does, as agreed so far.
  bool local_enabled(unsigned char option) const { return local_[option] == State::yes; }
  bool remote_enabled(unsigned char option) const { return remote_[option] == State::yes; }

  // Whether the client echoes what the caller types itself: the door offered
  // its echo and the client refused it or turned it off (DONT ECHO), as a
  // client switched to line mode does. The door must not echo as well.
  bool client_echoes() const { return echo_offered_ && local_[telnet::echo] == State::no; }

  // Whether the client has answered the door's request about `option`
  // (agreed or refused), or was never asked.
  bool answered(unsigned char option) const { return remote_[option] != State::asked; }

  // Whether the client has negotiated anything yet (a WILL, WONT, DO or
  // DONT of its own or in answer): it speaks telnet, where a raw TCP client
  // never does.
  bool negotiated() const { return negotiated_; }

 private:
  enum class State : std::uint8_t { no, yes, asked };
  enum class Parse : std::uint8_t { data, iac, option, subnegotiation, subnegotiation_iac };

  void step(unsigned char b, TelnetInput& in);
  void command(unsigned char b, TelnetInput& in);
  void give_back(TelnetInput& in);
  void negotiate(unsigned char verb, unsigned char option, std::string& reply);
  void keep(unsigned char b);  // a subnegotiation byte
  void end_subnegotiation(TelnetInput& in);

  TelnetMode mode_;
  Parse parse_ = Parse::data;
  unsigned char verb_ = 0;  // WILL/WONT/DO/DONT waiting for its option byte
  // The start of the subnegotiation in progress, enough for NAWS.
  static constexpr std::size_t kKept = 8;
  std::array<unsigned char, kKept> sub_{};
  std::size_t sub_size_ = 0;  // bytes seen, also those not kept
  // Strip-only mode: the unfinished command's bytes as they came, from its IAC.
  std::array<unsigned char, kHeldLimit> held_{};
  std::size_t held_size_ = 0;
  std::array<State, 256> local_{};
  std::array<State, 256> remote_{};
  bool echo_offered_ = false;  // the door asked for its echo, or agreed to it
  bool negotiated_ = false;
};

// Appends `data` to `out` as telnet data: every 0xFF byte doubled.
void append_telnet_data(std::string& out, std::string_view data);

}  // namespace lumen
