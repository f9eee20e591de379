#include "art/ice_colours.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace lumen {
namespace {

using Background = IceColours::Background;

constexpr char kEscape = '\x1b';

int number(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > 65535) return -1;
  }
  return value;
}

const Background kDefault = Background::other("49");

// What the terminal is shown for the art's background and blink.
Background shown(const Background& background, bool blink) {
  if (!blink) return background;
  if (background.kind == Background::Kind::normal) return Background::of(Background::Kind::bright, background.colour);
  if (background == kDefault) return Background::of(Background::Kind::bright, 0);
  return background;
}

std::string code(const Background& background) {
  const char digit = static_cast<char>('0' + background.colour);
  switch (background.kind) {
    case Background::Kind::normal: return {'4', digit};
    case Background::Kind::bright: return {'1', '0', digit};
    default: return std::string(background.code());
  }
}

// The first ESC from p on, or end. The text between two SGR sequences is a
// few bytes: an inline scan, 16 bytes at a time with SSE2, beats memchr's call.
const char* find_escape(const char* p, const char* const end) {
#ifdef __SSE2__
  const __m128i escape = _mm_set1_epi8(kEscape);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, escape))) return p + std::countr_zero(static_cast<unsigned>(hits));
  }
#endif
  for (; p < end; ++p) {
    if (*p == kEscape) return p;
  }
  return end;
}

}  // namespace

void IceColours::Background::set_other(std::string_view code) {
  kind = Kind::other;
  colour = 0;
  length = static_cast<unsigned char>(std::min(code.size(), sizeof text));
  std::memcpy(text, code.data(), length);
}

// A whole sequence ESC [ ... final. Returns false when it goes out as it
// came; otherwise appends what it becomes and returns true.
bool IceColours::sgr(std::string_view sequence, std::string& out) {
  if (sequence.back() != 'm') return false;
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  for (const char c : parameters) {
    if ((c < '0' || c > '9') && c != ';' && c != ':') return false;  // private or intermediate
  }
  // A held sequence is at most kMaxHeldSequence bytes: that many items at
  // most. Left uninitialised: an SGR is most of any art, and zeroing the
  // room for 64 items each time cost more than reading the sequence.
  struct Item {
    std::uint8_t at, length;
  };
  Item items_space[kMaxHeldSequence];
  auto item_text = [parameters](Item item) { return parameters.substr(item.at, item.length); };
  std::size_t count = 0, at = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {  // items are a few bytes: no memchr
    if (parameters[i] != ';') continue;
    items_space[count++] = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(i - at)};
    at = i + 1;
  }
  items_space[count++] = {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(parameters.size() - at)};
  const std::span<const Item> items(items_space, count);

  const bool blinking = blink_;
  const Background before = shown(background_, blink_);
  Item kept_space[kMaxHeldSequence];
  std::size_t kept_count = 0;
  auto keep = [&](std::string_view item) {
    kept_space[kept_count++] = {static_cast<std::uint8_t>(item.data() - parameters.data()),
                                static_cast<std::uint8_t>(item.size())};
  };
  bool touched = false, reset_kept = false, blink_given = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = item_text(items[i]);
    const int value = item.empty() ? 0 : number(item);
    if (value == 38 || value == 48) {  // 38;5;n or 38;2;r;g;b: the numbers after it are no attributes
      std::size_t group_items = 1;
      if (i + 1 < items.size()) {
        const int kind = number(item_text(items[i + 1]));
        group_items += kind == 5 ? 2 : kind == 2 ? 4 : 1;
      }
      group_items = std::min(group_items, items.size() - i);
      const std::string_view last = item_text(items[i + group_items - 1]);
      const std::string_view group(item.data(), static_cast<std::size_t>(last.data() + last.size() - item.data()));
      if (value == 48) {
        background_.set_other(group);
        touched = true;
      } else {
        keep(group);
      }
      i += group_items - 1;
    } else if (item.starts_with("48:")) {
      background_.set_other(item);
      touched = true;
    } else if (value == 0) {
      blink_ = false;
      background_.set_other(kDefault.code());
      keep(item);
      reset_kept = true;
    } else if (value == 5 || value == 6) {
      blink_ = true;
      touched = blink_given = true;
    } else if (value == 25) {
      blink_ = false;
      touched = blink_given = true;
    } else if (value >= 40 && value <= 47) {
      background_.set(Background::Kind::normal, value - 40);
      touched = true;
    } else if (value == 49) {
      background_.set_other(kDefault.code());
      touched = true;
    } else if (value >= 100 && value <= 107) {
      background_.set(Background::Kind::bright, value - 100);
      touched = true;
    } else {
      keep(item);
    }
  }
  // Without blink before, in or after it, the art's own bytes say it.
  if (!touched || (!blinking && !blink_given)) return false;

  const Background after = shown(background_, blink_);
  const Background& terminal = reset_kept ? kDefault : before;  // what the kept items leave shown
  std::string extra;
  if (!(after == terminal)) extra = code(after);
  if (kept_count == 0 && extra.empty()) return true;
  out.append("\x1b[");
  for (std::size_t i = 0; i < kept_count; ++i) {
    if (i > 0) out += ';';
    out.append(item_text(kept_space[i]));
  }
  if (!extra.empty()) {
    if (kept_count > 0) out += ';';
    out.append(extra);
  }
  out += 'm';
  return true;
}

void IceColours::convert(std::string_view piece, std::string& out) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (state_ == State::ground) {
      const char* const escape = find_escape(p, end);
      if (escape == end) {
        out.append(p, end);
        return;
      }
      out.append(p, escape);
      p = escape;
      if (end - p >= 3 && p[1] == '[') {  // a whole sequence in this piece is taken at once
        const char* q = p + 2;
        while (q < end && *q >= 0x20 && *q <= 0x3f) ++q;
        if (q < end && *q >= 0x40 && *q <= 0x7e && static_cast<std::size_t>(q + 1 - p) <= kMaxHeldSequence) {
          const std::string_view sequence(p, static_cast<std::size_t>(q + 1 - p));
          if (!sgr(sequence, out)) out.append(sequence);
          p = q + 1;
          continue;
        }
      }
      held_.assign(1, kEscape);
      state_ = State::escape;
      ++p;
      continue;
    }
    const char b = *p;
    switch (state_) {
      case State::escape:
        if (b == '[') {
          held_ += b;
          state_ = State::csi;
          ++p;
        } else {  // not a CSI: the ESC goes on, and this byte is taken afresh
          out.append(held_);
          held_.clear();
          state_ = State::ground;
          if (b == kEscape) {
            held_.assign(1, kEscape);
            state_ = State::escape;
            ++p;
          }
        }
        break;
      case State::csi:
        if (b >= 0x40 && b <= 0x7e) {
          held_ += b;
          if (!sgr(held_, out)) out.append(held_);
          held_.clear();
          state_ = State::ground;
          ++p;
        } else if (b >= 0x20 && b <= 0x3f) {
          held_ += b;
          ++p;
          if (held_.size() >= kMaxHeldSequence) {
            out.append(held_);
            held_.clear();
            state_ = State::given_up;
          }
        } else {  // a control or another byte ends it unread
          out.append(held_);
          held_.clear();
          state_ = State::ground;
        }
        break;
      case State::given_up:
        if (b >= 0x40 && b <= 0x7e) {
          out += b;
          state_ = State::ground;
          ++p;
        } else if (b >= 0x20 && b <= 0x3f) {
          out += b;
          ++p;
        } else {
          state_ = State::ground;
        }
        break;
      case State::ground:
        break;
    }
  }
}

void IceColours::finish(std::string& out) {
  out.append(held_);
  held_.clear();
  state_ = State::ground;
}

}  // namespace lumen
