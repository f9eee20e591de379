// Turns the bytes a terminal sends into keys, the way a PC keyboard reports them.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// One key: a single character for an ordinary key (CP437), or character 0
// followed by the PC scan code for an extended key (arrows, Home, End, PgUp,
// PgDn, Ins, Del, F1-F10).
using Key = std::string;

// How long a lone ESC waits for the rest of an escape sequence. Over a
// network a sequence often arrives split across packets, so a shorter wait
// turns arrow keys into ESC and letters.
inline constexpr std::chrono::milliseconds escape_timeout{250};

// The longest escape sequence the decoder waits out. Longer is noise.
inline constexpr std::size_t kSequenceLimit = 4096;

// How many keys wait to be taken at most. Past it keys are dropped, as a PC
// keyboard buffer drops them when full, so a caller who floods the line
// costs no memory; a Ctrl-C is kept all the same.
inline constexpr std::size_t kTypeAhead = 4096;

// Scan codes of the extended keys.
namespace scan {
inline constexpr char up = 72, down = 80, left = 75, right = 77;
inline constexpr char home = 71, end = 79, page_up = 73, page_down = 81;
inline constexpr char insert = 82, del = 83, f1 = 59, f10 = 68;
}  // namespace scan

inline Key extended_key(char scan_code) { return Key{'\0', scan_code}; }

// Decodes input bytes into keys. Does no I/O and reads no clock: the caller
// feeds bytes and tells it how much time passed, so it is tested with tables.
//   - escape sequences of the terminal's cursor and function keys become
//     extended keys; an unknown sequence is consumed whole, up to its final
//     byte however long it is (a terminal's reports run to 40 bytes and
//     more), and ignored; one that runs past kSequenceLimit bytes is no
//     sequence, and what follows it is typed again;
//   - a lone ESC becomes key 27 once escape_timeout passed without a byte;
//   - NUL bytes are dropped (hosts send them after CR, or in streams);
//   - an LF that directly follows a CR is dropped: telnet clients send CR LF
//     (or CR NUL) for one Enter;
//   - with utf8 set, typed UTF-8 is decoded to CP437 and a character that
//     CP437 lacks is dropped; otherwise bytes 0x80-0xFF are keys as they come;
//   - at most kTypeAhead keys wait; later ones are dropped until keys are
//     taken, but for one Ctrl-C, which waits after them.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}

  void feed(std::string_view bytes);

  // Reports that `since_last_byte` passed since the last byte was fed.
  void elapse(std::chrono::steady_clock::duration since_last_byte);

  // The next decoded key, if any.
  std::optional<Key> next();

  // True when a Ctrl-C is among the keys decoded and not yet taken.
  bool holds_ctrl_c() const { return ctrl_c_held_ > 0; }

  // True while an escape sequence or UTF-8 character is incomplete: the
  // caller should then come back with elapse() after escape_timeout.
  bool incomplete() const { return !sequence_.empty() || utf8_needed_ > 0; }

 private:
  void feed_byte(unsigned char b);
  void finish_sequence();
  void push(Key key);

  bool utf8_;
  std::deque<Key> keys_;
  std::size_t ctrl_c_held_ = 0;  // Ctrl-C keys among keys_
  std::string sequence_;  // an escape sequence in progress, from its ESC (its first bytes)
  std::size_t sequence_length_ = 0;  // all of its bytes so far
  char32_t utf8_char_ = 0;
  int utf8_needed_ = 0;
  bool after_cr_ = false;
};

}  // namespace lumen
