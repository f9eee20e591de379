#include "line/keys.h"

#include <array>
#include <utility>

#include "art/cp437.h"

namespace lumen {
namespace {

struct SequenceKey {
  std::string_view sequence;
  char scan_code;
};

// Every escape sequence Lumen understands, variants side by side.
constexpr std::array<SequenceKey, 38> kSequences = {{
    {"\x1b[A", scan::up},       {"\x1bOA", scan::up},
    {"\x1b[B", scan::down},     {"\x1bOB", scan::down},
    {"\x1b[C", scan::right},    {"\x1bOC", scan::right},
    {"\x1b[D", scan::left},     {"\x1bOD", scan::left},
    {"\x1b[H", scan::home},     {"\x1b[1~", scan::home},
    {"\x1b[7~", scan::home},    {"\x1bOH", scan::home},
    {"\x1b[F", scan::end},      {"\x1b[4~", scan::end},
    {"\x1b[8~", scan::end},     {"\x1bOF", scan::end},
    {"\x1b[5~", scan::page_up}, {"\x1b[6~", scan::page_down},
    {"\x1b[2~", scan::insert},  {"\x1b[3~", scan::del},
    {"\x1bOP", 59},             {"\x1bOQ", 60},
    {"\x1bOR", 61},             {"\x1bOS", 62},
    {"\x1b[11~", 59},           {"\x1b[12~", 60},
    {"\x1b[13~", 61},           {"\x1b[14~", 62},
    {"\x1b[15~", 63},           {"\x1b[17~", 64},
    {"\x1b[18~", 65},           {"\x1b[19~", 66},
    {"\x1b[20~", 67},           {"\x1b[21~", 68},
    // Linux console function keys.
    {"\x1b[[A", 59},            {"\x1b[[B", 60},
    {"\x1b[[C", 61},            {"\x1b[[D", 62},
}};

constexpr unsigned char kEsc = 0x1b;
constexpr std::size_t kLongestSequence = 16;

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed_byte(static_cast<unsigned char>(c));
}

void KeyDecoder::feed_byte(unsigned char b) {
  // NUL bytes are dropped wherever they come, inside a sequence or a UTF-8
  // character too; a CR before them still swallows the LF after them.
  if (b == 0) return;
  if (!sequence_.empty()) {
    const bool csi = sequence_.size() >= 2 && sequence_[1] == '[';
    if (sequence_.size() == 1) {
      if (b == '[' || b == 'O') {
        sequence_ += static_cast<char>(b);
        ++sequence_length_;
        return;
      }
      // ESC followed by anything else: the ESC was a key of its own.
      sequence_.clear();
      push(Key(1, static_cast<char>(kEsc)));
      feed_byte(b);
      return;
    }
    if (b < 0x20 || b > 0x7e) {
      // A control byte or non-ASCII byte cannot be part of a sequence: drop
      // the broken sequence and take the byte on its own.
      sequence_.clear();
      feed_byte(b);
      return;
    }
    // Only the first bytes are kept: no known sequence is longer, and a
    // longer one is consumed without growing.
    if (sequence_.size() <= kLongestSequence) sequence_ += static_cast<char>(b);
    ++sequence_length_;
    if (!csi) {
      finish_sequence();  // ESC O and one final byte
    } else if (sequence_ == "\x1b[[") {
      // The Linux console's function keys: ESC [ [ and one final byte.
    } else if (sequence_.size() == 4 && sequence_.starts_with("\x1b[[")) {
      finish_sequence();
    } else if (b >= 0x40) {
      finish_sequence();  // the final byte: a key, or a report we ignore
    } else if (sequence_length_ >= kSequenceLimit) {
      sequence_.clear();  // no terminal sends this: give up waiting for its end
    }
    return;
  }

  if (utf8_needed_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_char_ = (utf8_char_ << 6) | (b & 0x3F);
      if (--utf8_needed_ == 0) {
        if (auto cp437 = unicode_to_cp437(utf8_char_); cp437 && *cp437 >= 0x80) {
          push(Key(1, static_cast<char>(*cp437)));
        }
      }
      return;
    }
    utf8_needed_ = 0;  // a broken character is dropped; this byte starts anew
  }

  const bool after_cr = after_cr_;
  after_cr_ = b == '\r';
  if (b == '\n' && after_cr) return;
  if (b == kEsc) {
    sequence_.assign(1, static_cast<char>(kEsc));
    sequence_length_ = 1;
    return;
  }
  if (utf8_ && b >= 0x80) {
    if (b >= 0xC2 && b <= 0xDF) {
      utf8_char_ = b & 0x1F;
      utf8_needed_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8_char_ = b & 0x0F;
      utf8_needed_ = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8_char_ = b & 0x07;
      utf8_needed_ = 3;
    }
    return;  // anything else is not a UTF-8 lead byte and is dropped
  }
  push(Key(1, static_cast<char>(b)));
}

void KeyDecoder::finish_sequence() {
  for (const SequenceKey& entry : kSequences) {
    if (entry.sequence == sequence_) {
      push(extended_key(entry.scan_code));
      break;
    }
  }
  sequence_.clear();
}

void KeyDecoder::elapse(std::chrono::steady_clock::duration since_last_byte) {
  if (since_last_byte < escape_timeout) return;
  if (sequence_.size() == 1) push(Key(1, static_cast<char>(kEsc)));
  // An incomplete sequence or character that never finished is dropped.
  sequence_.clear();
  utf8_needed_ = 0;
}

void KeyDecoder::push(Key key) {
  const bool ctrl_c = key == "\x03";
  // A full buffer still takes one Ctrl-C, so that a caller who floods the
  // line can still end the program.
  if (keys_.size() >= kTypeAhead && !(ctrl_c && keys_.back() != key)) return;
  ctrl_c_held_ += ctrl_c;
  keys_.push_back(std::move(key));
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  Key key = std::move(keys_.front());
  keys_.pop_front();
  if (key == "\x03") --ctrl_c_held_;
  return key;
}

}  // namespace lumen
